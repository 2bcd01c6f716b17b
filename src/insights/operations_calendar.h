// The journal's calendar view, computed without any widget: which layout a period gets,
// the day and month figures with their heat, the texts of every layout and its heading,
// and the read that gathers them — from the derived totals wherever the filter allows,
// from the operations themselves only where rows are shown or the totals cannot answer.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "db/query.h"
#include "insights/local_calendar.h"
#include "insights/operations_view.h"
#include "insights/period.h"
#include "insights/texts.h"

namespace zorvik::insights {

// ---- layout

enum class CalendarLayoutKind { Today, DayStrip, DayGrid, Month, MiniMonths, YearMatrix };

struct CalendarLayout {
    CalendarLayoutKind kind = CalendarLayoutKind::Month;
    LocalDate first;  // first day; first month's 1st; 1 January of the first year
    int count = 1;    // days, months or years

    bool operator==(const CalendarLayout&) const = default;
};

// From the period (and, for "all", the earliest filtered operation).
CalendarLayout calendarLayout(const PeriodState& period, std::int64_t nowMs,
                              std::optional<std::int64_t> earliestOccurredAt);
// A span from `a` to `b` (epoch ms) by its length in days.
CalendarLayout calendarLayoutForSpan(std::int64_t a, std::int64_t b);

// Rows a day shows in the layout: every row (today), the eight largest (day strip), the
// largest (month, day grid) or none (mini-months, year matrix).
int calendarRowsPerDay(CalendarLayoutKind kind);

// ---- heat

// t = value / limit clamped to [0, 1].
double heatIntensity(std::int64_t value, std::int64_t limit);
// The share (0–1) of the spend colour mixed into the paper: round(t^0.85 × 66) %.
double spendShade(double t);
// The share (0–1) of the income colour: round((0.24 + t^0.7 × 0.46) × 100) %.
double incomeShade(double t);

// ---- amount texts

// *whole*: the absolute value in whole units, the fraction cut off, grouped by a space.
std::string wholeAmount(std::int64_t minor);

// ---- what the read gathers

// The columns of an operation the calendar uses.
struct CalendarOperation {
    std::string id;
    std::int64_t occurredAt = 0;
    std::string kind;
    std::int64_t amountMinor = 0;
    std::string currency;
    std::optional<std::string> categoryId;
    std::optional<std::string> counterpartyId;
    std::optional<std::string> description;
};

// Spend (Σ |amount| of negative rows) and income (Σ amount of positive rows) of one
// currency; transfers are never counted.
struct CalendarFlow {
    std::int64_t spend = 0;
    std::int64_t income = 0;
    std::int64_t count = 0;

    bool operator==(const CalendarFlow&) const = default;
};

// Per local day (dayNumber): the flows by currency.
using DayFlows = std::map<std::int64_t, std::map<std::string, CalendarFlow>>;

struct CalendarData {
    CalendarLayout layout;
    // Every day of the filtered rows, not only the layout's: the heat scale spans them all.
    // For the year matrix, read from the totals, one entry per local month (keyed by its
    // 1st) and one for the current month's days after today (keyed by tomorrow).
    DayFlows days;
    // The rows the layout shows, per local day, largest |amount| first.
    std::map<std::int64_t, std::vector<CalendarOperation>> rows;
};

// Groups operations by local day (transfers left out) — the plain way, which the read
// must equal.
DayFlows dayFlowsOf(const std::vector<CalendarOperation>& operations);
// The rows of each day in the layout that it shows, largest first.
std::map<std::int64_t, std::vector<CalendarOperation>> shownRowsOf(
    const std::vector<CalendarOperation>& operations, const CalendarLayout& layout,
    std::int64_t nowMs);

struct CalendarRequest {
    std::string bookId;
    OperationsFilter filter;
    std::int64_t nowMs = 0;
};

// Whether the filter is answered from the derived totals (no search and at most one of
// the account, category and counterparty filters); otherwise the filtered rows are read.
bool calendarUsesTotals(const OperationsFilter& filter);
CalendarData readCalendarData(const db::Db& db, const CalendarRequest& request);

// ---- the view

struct CalendarNames {
    struct Category {
        std::string name;
        std::string icon;
        std::string color;  // palette id
    };
    std::map<std::string, Category> categories;
    std::map<std::string, std::string> counterparties;
    std::string bookCurrency = "RUB";
};
CalendarNames readCalendarNames(const db::Db& db, const std::string& bookId);

// A calendar row: compact (strips) or full (today).
struct CalendarRow {
    std::string id;
    std::string title;   // counterparty, else category, else description, else "—"
    std::string note;    // full rows: the description under a counterparty or category title
    std::string amount;  // "−1.2k" / "+300" (compact), "−1 250" / "+300" (whole)
    bool income = false;
    bool hasCategory = false;
    std::string icon;   // the category's icon key
    std::string color;  // the category's palette id
};

struct CalendarDay {
    LocalDate date;
    // In the day's currency: commonCurrency of its rows, the book's when they differ.
    std::string currency;
    std::int64_t spend = 0;
    std::int64_t income = 0;
    // Other currencies of a mixed day, never added into the figure above.
    std::map<std::string, CalendarFlow> others;
    std::int64_t count = 0;  // rows, transfers left out
    bool future = false;
    bool today = false;
    double heat = 0;           // spend intensity against dayMaxSpend
    std::string spendText;     // "0", "1 250 ₽" (and " · 15 $" per other currency); "" future
    std::string spendCompact;  // "0", "1.3k"; "" future
    std::string incomeText;    // "+500 ₽" when there is income
    std::string label;         // month, day grid: "Кофейня · 3"
    std::vector<CalendarRow> rows;
    std::string tooltip;  // the full date and the figures
};

struct CalendarMonth {
    LocalDate first;
    std::string currency;
    std::int64_t spend = 0;  // of its days that are not in the future
    std::int64_t income = 0;
    bool future = false;
    bool current = false;
    std::string label;    // mini-months: "мар", "мар ’24"; year matrix: "мар"
    std::string netText;  // mini-months: "+1.2k", "−300", "—"; year matrix: "1.2k" or ""
    bool gain = false;    // net > 0
    double heat = 0;      // |net| against monthMaxGain or monthMaxLoss
    int lead = 0;         // blank cells before the 1st in a Monday-first grid
    std::vector<CalendarDay> days;  // mini-months
    std::string tooltip;
};

struct CalendarYear {
    int year = 0;
    std::vector<CalendarMonth> months;  // twelve
};

struct CalendarView {
    CalendarLayout layout;
    std::string title;
    std::string hint;
    std::string heading;                // title, " · " and the hint where there is one
    int lead = 0;                       // month and day grid: blank cells before the first day
    int weeks = 0;                      // month and day grid: rows of the grid
    std::vector<CalendarDay> days;      // today, day strip, day grid, month
    std::vector<CalendarMonth> months;  // mini-months
    std::vector<CalendarYear> years;    // year matrix
    int monthsPerLine = 4;
    std::vector<std::string> weekdayHeads;     // "пн" … "вс"
    std::vector<std::string> weekdayInitials;  // "П" … "В"
    std::vector<std::string> monthHeads;       // year matrix: "янв" … "дек"
    std::int64_t dayMaxSpend = 100;
    std::int64_t monthMaxGain = 1;
    std::int64_t monthMaxLoss = 1;

    // Today.
    std::string todayNumber;   // "16"
    std::string todayWeekday;  // "Воскресенье"
    std::string todayBadge;    // "сегодня"
    std::string spentLabel;    // "Потрачено за день" / "Без расходов"
    std::string spentText;     // "−1 250 ₽" / "—"
    std::string fullDate;      // "16 марта 2025"
    std::string todayIncome;   // "+500 ₽" or ""
    std::string dayRowsTitle;  // "Операции дня"
    std::string emptyDayText;  // "За сегодня пока нет операций."
    std::string noRowsText;    // "нет операций"

    // Legend.
    std::string legendSpend;   // "траты"
    std::string legendIncome;  // "доход"
    std::string legendFuture;  // "впереди"
};

CalendarView calendarView(Lang lang, const PeriodState& period, const CalendarData& data,
                          const CalendarNames& names, std::int64_t nowMs);

// The read and the view together, as the screen asks on its worker.
CalendarView readCalendarView(const db::Db& db, Lang lang, const CalendarRequest& request);

}  // namespace zorvik::insights
