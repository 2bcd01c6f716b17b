// What the period selector and the summary write about periods: month and weekday
// names in their grammatical forms, the day-count word, chip labels, the donut's
// sub-label, custom range labels and the custom popover's summary line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "insights/local_calendar.h"
#include "insights/period.h"
#include "insights/texts.h"

namespace zorvik::insights {

// Nominative: a month alone ("март"); Genitive: after a day ("5 марта"); Short: "мар";
// Dative: after «к» ("марту"; other languages use the capitalised standalone name).
enum class MonthForm { Nominative, Genitive, Short, Dative };

// `month` 1–12.
std::string monthName(Lang lang, int month, MonthForm form);
// The first letter upper-cased (Cyrillic and Latin).
std::string capitalized(std::string_view text);
// "Март 2025": titles.
std::string monthYearTitle(Lang lang, const LocalDate& date);
// "март 2025": the tooltip of a month bar.
std::string monthYearLabel(Lang lang, const LocalDate& date);
// "5 марта".
std::string dayMonthLabel(Lang lang, const LocalDate& date);
// "пн, 3 марта": the day headers of the recent list.
std::string weekdayDayMonthLabel(Lang lang, const LocalDate& date);
// "3 мар".
std::string dayShortMonthLabel(Lang lang, const LocalDate& date);

// "день", "дня" or "дней" for n: 11–14 → "дней", last digit 1 → "день", 2–4 → "дня".
std::string_view dayCountWord(std::int64_t n);
// "31 день" / "31 days".
std::string dayCountText(Lang lang, std::int64_t n);

// Both ends as day and month, "3 марта – 9 марта" (one day: "3 марта"), with the years
// when either end lies outside `currentYear`.
std::string daySpanLabel(Lang lang, const LocalDate& first, const LocalDate& last, int currentYear);

// The custom range label of chips and pickers: "5 марта", "3–5 марта",
// "3 марта – 5 апреля"; with the years on both ends when either end lies outside the
// year of `nowMs` ("1 января 2025 – 31 декабря 2026"); "произвольно" when a date is not
// a day or from > to.
std::string customRangeLabel(Lang lang, std::string_view from, std::string_view to,
                             std::int64_t nowMs);

// The chip of a preset in the menu: "Всё время", "11 неделя", "Март", "I квартал",
// "2025", …, "Произвольно…".
std::string presetMenuLabel(Lang lang, PeriodPreset preset, std::int64_t nowMs);
// The chip showing the selection: the preset's label, for `custom` the range label.
std::string periodChipLabel(Lang lang, const PeriodState& state, std::int64_t nowMs);

// The donut's sub-label: "Всё время", "11 неделя", "март", "I квартал", "2025",
// "30 дней", "7 дней", "Сегодня", or for `custom` "5 марта" / "3 марта – 5 апреля"
// from the resolved range.
std::string donutSubLabel(Lang lang, const PeriodState& state, std::int64_t nowMs);

std::string quickRangeLabel(Lang lang, QuickRange q);

// "1–31 марта · 31 день" for a valid range, else "Выберите корректный диапазон".
std::string customSummaryLine(Lang lang, std::string_view from, std::string_view to,
                              std::int64_t nowMs);

}  // namespace zorvik::insights
