// The summary dashboard of a personal book as one plain struct: balances, the month's
// income and expense with their changes, the cash-flow buckets, the expense donut, the
// latest operations and the month's budgets, with every text the screen shows.
//
// Every calendar bucket is a local day or month. Figures are in the book's display
// currency and count only accounts and operations in it; money in other currencies is
// reported beside them, one line per currency, and never added in.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "db/query.h"
#include "insights/period.h"
#include "insights/texts.h"

namespace zorvik::insights {

enum class FlowMode { Month, SixMonths, Year, AllTime };
inline constexpr std::array<FlowMode, 4> kFlowModes{FlowMode::Month, FlowMode::SixMonths,
                                                    FlowMode::Year, FlowMode::AllTime};
std::string_view flowModeId(FlowMode mode);  // "month", "6m", "year", "all"
std::optional<FlowMode> parseFlowModeId(std::string_view id);
std::string flowModeLabel(Lang lang, FlowMode mode);  // "Месяц", "6 месяцев", …

struct SummaryOptions {
    std::int64_t nowMs = 0;  // taken once when the screen opens
    FlowMode flowMode = FlowMode::SixMonths;
    PeriodState donutPeriod = summaryDonutDefaultState();
    Lang lang = Lang::Ru;
};

struct CurrencyAmount {
    std::string currency;
    std::int64_t amountMinor = 0;
    std::string text;  // "+ 1 250,00 $": the line shown beside a display-currency figure
};

struct AccountBalance {
    std::string accountId;
    std::string name;
    std::string currency;
    bool archived = false;
    std::int64_t balanceMinor = 0;
};

struct CurrencyFlow {
    std::string currency;
    std::int64_t income = 0;
    std::int64_t expense = 0;
};

// One bar: [start, end) on the local calendar, amounts positive in minor units of the
// display currency; `otherCurrencies` holds what other currencies moved in the bucket.
struct FlowBucket {
    std::string label;                      // "5 марта" or "март 2025" (the tooltip title)
    std::optional<std::string> shortLabel;  // "5" or "мар" (the axis)
    std::int64_t start = 0;
    std::int64_t end = 0;
    std::int64_t income = 0;
    std::int64_t expense = 0;
    std::int64_t transferIn = 0;
    std::int64_t transferOut = 0;
    std::set<std::string> currencies;  // every currency seen in the bucket
    std::vector<CurrencyFlow> otherCurrencies;

    std::int64_t net() const { return income - expense; }
    bool hasTransfers() const { return transferIn != 0 || transferOut != 0; }
};

struct CategoryMonthSum {
    std::string categoryId;
    std::int64_t count = 0;
    std::int64_t sumMinor = 0;  // signed, display currency
};

struct CounterpartyMonthSum {
    std::string counterpartyId;
    std::int64_t positiveMinor = 0;
    std::int64_t negativeMinor = 0;  // ≤ 0
};

enum class Tone { Neutral, Positive, Negative, Warning, Muted, Brand };
std::string_view toneId(Tone tone);

struct KpiCard {
    std::string id;  // "balance", "income", "expense", "free"
    std::string title;
    std::int64_t valueMinor = 0;
    std::string valueText;
    std::string hint;
    std::optional<std::int64_t> changePct;  // income and expense: change against last month
    Tone hintTone = Tone::Neutral;
};

struct DonutSegment {
    std::string id;  // category id; "other" for the merged rest
    std::string name;
    std::string colorId;
    bool muted = false;
    std::int64_t amountMinor = 0;  // positive
    std::int64_t pct = 0;
    std::string amountText;
};

struct DonutData {
    std::vector<DonutSegment> segments;
    std::int64_t totalMinor = 0;
    std::string state;  // "empty" or "data"
    PeriodRange range;
    std::string subLabel;                         // "март", "11 неделя", …
    std::string centerText;                       // "3.4k ₽"
    std::string emptyText;                        // set when the state is "empty"
    std::vector<CurrencyAmount> otherCurrencies;  // expenses in other currencies
};

struct RecentOperation {
    std::string id;
    std::int64_t occurredAt = 0;
    std::string kind;
    std::string currency;
    std::int64_t amountMinor = 0;
    std::string title;       // counterparty, else category, else description, else "—"
    std::string subtitle;    // description, or the category when both names are set
    std::string dateText;    // "3 мар"
    std::string amountText;  // "−1 250,00 ₽" / "+5 000,00 ₽"
    std::optional<std::string> categoryIcon;
    std::optional<std::string> categoryColor;
    bool positive = false;
};

struct RecentDay {
    std::string header;  // "пн, 3 марта"
    std::vector<RecentOperation> operations;
};

struct BudgetRow {
    std::string id;
    std::string name;
    std::string targetKind;  // "category" or "counterparty"
    std::string targetId;
    std::string currency;
    std::optional<std::string> colorId;  // category budgets
    std::int64_t capMinor = 0;
    std::int64_t spentMinor = 0;
    bool figuresFit = true;  // false: spent is beyond the int64 range and not shown
    std::int64_t fill = 0;   // 0–120
    bool over = false;
    bool edge = false;
    std::string note;  // "перерасход 1 200,00 ₽", "на грани", "спокойно"
    Tone noteTone = Tone::Muted;
    std::string amountText;   // "4 500,00 ₽ / 5 000,00 ₽"
    std::int64_t barPct = 0;  // min(100, fill)
    Tone barTone = Tone::Brand;
};

struct SummaryData {
    std::string bookId;
    std::int64_t nowMs = 0;
    std::string displayCurrency;

    // Header.
    std::string greeting;
    std::string subtitle;  // "Март 2025 · подведём итоги"

    // Balances: every live account, archived included.
    std::vector<AccountBalance> balances;
    std::int64_t totalBalanceMinor = 0;  // accounts in the display currency
    std::vector<CurrencyAmount> otherBalances;
    std::int64_t activeAccountCount = 0;

    // Hero.
    std::string heroTitle;        // "Остаток"
    std::string heroMonth;        // "март"
    std::string heroAmountText;   // "125 000 ₽"
    std::string heroIncomeText;   // "+45 000 ₽"
    std::string heroExpenseText;  // "−12 000 ₽" or "0"
    std::int64_t freeSharePct = 0;
    std::string freeShareText;  // "73%", "−5%", "0%"

    std::vector<KpiCard> kpis;

    // The last 12 local months, oldest first; the KPIs read the last two.
    std::vector<FlowBucket> monthBuckets;
    std::vector<CurrencyAmount> otherMonthIncome;
    std::vector<CurrencyAmount> otherMonthExpense;

    // This local month (1st 00:00 … next 1st 00:00).
    std::vector<CategoryMonthSum> categorySums;
    std::vector<CounterpartyMonthSum> counterpartySums;

    // Cash-flow card.
    FlowMode flowMode = FlowMode::SixMonths;
    std::vector<FlowBucket> flowBuckets;
    std::int64_t flowNetMinor = 0;
    std::string flowHeadline;  // "+12 500,00 ₽"
    bool flowShowsTransfers = false;
    // The transfers section under the chart (set when a shown bucket has transfers):
    // "+40 000,00 ₽", "−40 000,00 ₽" and the signed net.
    std::int64_t flowTransferInMinor = 0;
    std::int64_t flowTransferOutMinor = 0;
    std::string flowTransferInText;
    std::string flowTransferOutText;
    std::string flowTransferNetText;
    std::vector<std::string> flowLegend;

    DonutData donut;

    // The 20 newest operations, and the first 5 of them that are not transfers by day.
    std::vector<RecentOperation> latest;
    std::vector<RecentDay> recent;
    std::string recentEmptyText;  // set when `recent` is empty

    // This month's budgets whose target still exists, largest spending first; a budget
    // counts only operations in its own currency.
    std::vector<BudgetRow> budgets;
    std::string budgetsEmptyText;  // set when there are no budgets
};

// "Доброй ночи" before 5, "Доброе утро" before 12, "Добрый день" before 18, else
// "Добрый вечер" (the local hour of `nowMs`).
std::string greetingFor(Lang lang, std::int64_t nowMs);

// (current − previous)/previous × 100 to the nearest integer; 0 when both are 0;
// nothing when only the previous is 0.
std::optional<std::int64_t> changePct(std::int64_t current, std::int64_t previous);
// "+12% к февралю", "−3% к февралю", "±0% к февралю", "—% к февралю".
std::string changeText(Lang lang, std::optional<std::int64_t> pct, int previousMonth);

// The donut of expenses by category: net sums per category, the negative ones as
// positive amounts, the five largest as segments and the rest merged into "Прочее".
struct CategoryExpense {
    std::string categoryId;
    std::string name;
    std::string colorId;
    std::int64_t netMinor = 0;  // signed net sum in the range
};
DonutData buildDonut(Lang lang, const std::vector<CategoryExpense>& sums,
                     std::string_view currency);

// Everything the summary shows for `bookId` at `options.nowMs`.
SummaryData computeSummary(const db::Db& db, const std::string& bookId,
                           const SummaryOptions& options);

}  // namespace zorvik::insights
