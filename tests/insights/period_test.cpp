/*
 * Checks period handling under a pinned time zone and a fixed now: ISO week and quarter
 * arithmetic, and the way each consumer (operations filter, summary donut, date form, analytics)
 * turns a preset or custom state into a range. It also covers parsing of typed date texts, range
 * and chip labels, Russian month forms and day-count plurals, and the custom-range popover's quick
 * buttons. Ranges are millisecond instants with an inclusive start and an exclusive end at a later
 * local midnight, compared against localAt values.
 */
#include "insights/period.h"

#include <gtest/gtest.h>

#include "i18n/count_format.h"
#include "insights/insights_test_support.h"
#include "insights/period_labels.h"

namespace zorvik::insights {
namespace {

using test::localAt;

// zone is declared above now, so localAt already runs in the pinned zone when now is computed.
struct PeriodTest : ::testing::Test {
    test::ScopedTimeZone zone{"Europe/Moscow"};
    // Sunday 16 March 2025, 14:30 Moscow time.
    std::int64_t now = localAt(2025, 3, 16, 14, 30);

    // Builds a state holding only a preset id, with empty custom dates and a default calendar
    // period.
    PeriodState preset(const char* id) { return PeriodState{id, "", "", {}}; }
};

// Sunday 16 March 2025 lies in ISO week 11 and in the first quarter.
TEST_F(PeriodTest, IsoWeeksAndQuarters) {
    EXPECT_EQ(isoWeekNumber({2025, 3, 16}), 11);
    EXPECT_EQ(presetMenuLabel(Lang::Ru, PeriodPreset::Week, now), "11 неделя");
    EXPECT_EQ(presetMenuLabel(Lang::Ru, PeriodPreset::Quarter, now), "I квартал");
    EXPECT_EQ(presetMenuLabel(Lang::En, PeriodPreset::Quarter, now), "Q1");
    EXPECT_EQ(presetMenuLabel(Lang::Ru, PeriodPreset::ThisMonth, now), "Март");
    EXPECT_EQ(presetMenuLabel(Lang::Ru, PeriodPreset::Year, now), "2025");

    struct {
        int year;
        int weeks;
    } years[] = {{2020, 53}, {2025, 52}, {2026, 53}, {2015, 53}, {2021, 52}};
    for (auto y : years) {
        EXPECT_EQ(isoWeeksInYear(y.year), y.weeks) << y.year;
        // 28 December always lies in the last week.
        EXPECT_EQ(isoWeekNumber({y.year, 12, 28}), y.weeks) << y.year;
    }

    // 1 January on a Friday belongs to the previous year's last week.
    struct {
        LocalDate date;
        int week;
        int weekYear;
    } days[] = {{{2021, 1, 1}, 53, 2020}, {{2021, 1, 4}, 1, 2021},   {{2016, 1, 1}, 53, 2015},
                {{2027, 1, 1}, 53, 2026}, {{2024, 12, 30}, 1, 2025}, {{2025, 1, 1}, 1, 2025}};
    // Monday 30 December 2024 shares its week with Thursday 2 January 2025, so it is week 1 of
    // 2025.
    for (auto d : days) {
        EXPECT_EQ(isoWeekNumber(d.date), d.week) << formatIsoDate(d.date);
        EXPECT_EQ(isoWeekYear(d.date), d.weekYear) << formatIsoDate(d.date);
    }
    // isoWeekMonday reverses the lookup. Week 1 of 2025 starts in the previous calendar year.
    EXPECT_EQ(isoWeekMonday(2020, 53), (LocalDate{2020, 12, 28}));
    EXPECT_EQ(isoWeekMonday(2025, 1), (LocalDate{2024, 12, 30}));

    // Each quarter covers three consecutive months, shown as Roman numerals.
    std::string_view roman[] = {"I",   "I",   "I",   "II", "II", "II",
                                "III", "III", "III", "IV", "IV", "IV"};
    for (int m = 1; m <= 12; ++m) {
        EXPECT_EQ(romanQuarter(quarterOfMonth(m)), roman[m - 1]) << m;
    }
}

// The operations filter leaves open ends as nullopt and gives no bounds for all and custom without
// dates. The donut always ends at tomorrow's midnight and starts all at epoch zero. The form
// returns inclusive calendar dates and falls back to the month so far. A preset id that nobody
// knows behaves like all for every consumer.
TEST_F(PeriodTest, EachConsumerResolvesThePresetsItsOwnWay) {
    const std::int64_t today = localAt(2025, 3, 16);
    const std::int64_t tomorrow = localAt(2025, 3, 17);
    const std::int64_t monday = localAt(2025, 3, 10);
    const std::int64_t first = localAt(2025, 3, 1);
    const std::int64_t jan1 = localAt(2025, 1, 1);
    struct Case {
        const char* id;
        PeriodRange operations;
        PeriodRange donut;
        DateRange form;
    } cases[] = {
        {"all", {}, {0, tomorrow}, {{2025, 3, 1}, {2025, 3, 16}}},
        {"today", {today, tomorrow}, {today, tomorrow}, {{2025, 3, 16}, {2025, 3, 16}}},
        {"7d",
         {now - 7 * kDayMs, std::nullopt},
         {localAt(2025, 3, 10), tomorrow},
         {{2025, 3, 10}, {2025, 3, 16}}},
        {"30d",
         {now - 30 * kDayMs, std::nullopt},
         {localAt(2025, 2, 15), tomorrow},
         {{2025, 2, 15}, {2025, 3, 16}}},
        {"week", {monday, std::nullopt}, {monday, tomorrow}, {{2025, 3, 10}, {2025, 3, 16}}},
        {"this-month", {first, std::nullopt}, {first, tomorrow}, {{2025, 3, 1}, {2025, 3, 31}}},
        {"quarter", {jan1, std::nullopt}, {jan1, tomorrow}, {{2025, 1, 1}, {2025, 3, 31}}},
        {"year", {jan1, std::nullopt}, {jan1, tomorrow}, {{2025, 1, 1}, {2025, 12, 31}}},
        {"custom", {}, {first, tomorrow}, {{2025, 3, 1}, {2025, 3, 16}}},
        // A preset id nobody knows widens to everything.
        {"fortnight", {}, {0, tomorrow}, {{2025, 3, 1}, {2025, 3, 16}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(operationsFilterRange(preset(c.id), now), c.operations) << c.id;
        EXPECT_EQ(summaryDonutRange(preset(c.id), now), c.donut) << c.id;
        EXPECT_EQ(dateFormRange(preset(c.id), now), c.form) << c.id;
    }
    // Local midnight in Moscow is 21:00 UTC the day before.
    EXPECT_EQ(today, 1742072400000);

    // Hiding future operations ends every range by tomorrow 00:00 at the latest.
    EXPECT_EQ(operationsFilterRange(preset("year"), now, true), (PeriodRange{jan1, tomorrow}));
    EXPECT_EQ(operationsFilterRange(preset("all"), now, true),
              (PeriodRange{std::nullopt, tomorrow}));
    PeriodState ahead{"custom", "2025-03-01", "2025-04-30", {}};
    // A custom end past tomorrow is cut to tomorrow. An end already in the past keeps its own next
    // midnight, 3 March for a 2 March end.
    EXPECT_EQ(operationsFilterRange(ahead, now, true), (PeriodRange{first, tomorrow}));
    PeriodState past{"custom", "2025-03-01", "2025-03-02", {}};
    EXPECT_EQ(operationsFilterRange(past, now, true), (PeriodRange{first, localAt(2025, 3, 3)}));
}

// A custom to date becomes the following midnight, so 3 to 5 March covers three whole local days.
TEST_F(PeriodTest, CustomDatesBecomeLocalMidnightsAndBadTextsOpenTheBound) {
    PeriodState s{"custom", "2025-03-03", "2025-03-05", {}};
    EXPECT_EQ(operationsFilterRange(s, now),
              (PeriodRange{localAt(2025, 3, 3), localAt(2025, 3, 6)}));
    EXPECT_EQ(summaryDonutRange(s, now), (PeriodRange{localAt(2025, 3, 3), localAt(2025, 3, 6)}));

    struct Case {
        const char* from;
        const char* to;
        PeriodRange range;
    } cases[] = {
        {"2025-03-03", "", {localAt(2025, 3, 3), std::nullopt}},
        {"", "2025-03-05", {std::nullopt, localAt(2025, 3, 6)}},
        {"3.3.2025", "2025-3-5", {}},
        {"2025-02-30", " 2025-03-05", {}},  // not a real day; not exactly the form
        {"2024-02-29", "2024-12-31", {localAt(2024, 2, 29), localAt(2025, 1, 1)}},
    };
    // Only exact YYYY-MM-DD texts of real days parse, and 29 February passes in a leap year. Each
    // text that fails to parse opens its own bound without affecting the other side.
    for (const auto& c : cases) {
        EXPECT_EQ(dateTextsToRange(c.from, c.to), c.range) << c.from << " " << c.to;
    }

    // The donut fills absent dates with the month so far and never ends before it starts.
    PeriodState backwards{"custom", "2025-03-10", "2025-03-05", {}};
    // A to date before the from date gives an empty range at the from date's midnight, never a
    // reversed one.
    EXPECT_EQ(summaryDonutRange(backwards, now),
              (PeriodRange{localAt(2025, 3, 10), localAt(2025, 3, 10)}));
    // A missing from date becomes the first of now's month.
    PeriodState onlyTo{"custom", "", "2025-03-05", {}};
    EXPECT_EQ(summaryDonutRange(onlyTo, now),
              (PeriodRange{localAt(2025, 3, 1), localAt(2025, 3, 6)}));
}

TEST_F(PeriodTest, AnalyticsCompletesOpenRangesAndResolvesCalendarPeriods) {
    const std::int64_t tomorrow = localAt(2025, 3, 17);
    // Personal analytics opens all at epoch zero. The business variant starts at 1 January 2020.
    // Both end at tomorrow's midnight.
    EXPECT_EQ(analyticsRange(preset("all"), now), (PeriodRange{0, tomorrow}));
    EXPECT_EQ(analyticsRange(preset("year"), now), (PeriodRange{localAt(2025, 1, 1), tomorrow}));
    EXPECT_EQ(businessAnalyticsRange(preset("all"), now),
              (PeriodRange{localAt(2020, 1, 1), tomorrow}));

    // The default is year. The custom dates are set to the month so far. The calendar indices are
    // set to now's year, ISO week 11, zero-based month 2 for March and zero-based quarter 0.
    PeriodState d = analyticsDefaultState(now);
    EXPECT_EQ(d.period, "year");
    EXPECT_EQ(d.customFrom, "2025-03-01");
    EXPECT_EQ(d.customTo, "2025-03-16");
    EXPECT_EQ(d.analyticsCustom.year, 2025);
    EXPECT_EQ(d.analyticsCustom.weekIndex, 11);
    EXPECT_EQ(d.analyticsCustom.monthIndex, 2);
    EXPECT_EQ(d.analyticsCustom.quarterIndex, 0);

    struct Case {
        CalendarPeriod period;
        PeriodRange range;
    } cases[] = {
        {{Granularity::Year, 2024, 1, 0, 0}, {localAt(2024, 1, 1), localAt(2025, 1, 1)}},
        {{Granularity::Quarter, 2024, 1, 0, 3}, {localAt(2024, 10, 1), localAt(2025, 1, 1)}},
        {{Granularity::Month, 2024, 1, 1, 0}, {localAt(2024, 2, 1), localAt(2024, 3, 1)}},
        {{Granularity::Week, 2020, 53, 0, 0}, {localAt(2020, 12, 28), localAt(2021, 1, 4)}},
        // Only the granularity's own index counts.
        {{Granularity::Month, 2024, 40, 11, 1}, {localAt(2024, 12, 1), localAt(2025, 1, 1)}},
    };
    for (const auto& c : cases) {
        PeriodState s{"custom", "", "", c.period};
        EXPECT_EQ(analyticsRange(s, now), c.range) << granularityId(c.period.granularity);
    }
}

TEST_F(PeriodTest, RangeLabels) {
    struct Case {
        const char* from;
        const char* to;
        const char* ru;
        const char* en;
    } cases[] = {
        {"2025-03-05", "2025-03-05", "5 марта", "March 5"},
        {"2025-03-03", "2025-03-05", "3–5 марта", "March 3–5"},
        {"2025-03-03", "2025-04-05", "3 марта – 5 апреля", "March 3 – April 5"},
        // A range leaving the current year names the years of both ends.
        {"2024-12-30", "2025-01-02", "30 декабря 2024 – 2 января 2025",
         "December 30, 2024 – January 2, 2025"},
        {"2024-03-03", "2024-03-05", "3–5 марта 2024", "March 3–5, 2024"},
        {"2026-01-05", "2026-01-05", "5 января 2026", "January 5, 2026"},
        {"2025-03-05", "2025-03-03", "произвольно", "custom"},
        {"2025-03-05", "", "произвольно", "custom"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(customRangeLabel(Lang::Ru, c.from, c.to, now), c.ru) << c.from << " " << c.to;
        EXPECT_EQ(customRangeLabel(Lang::En, c.from, c.to, now), c.en) << c.from << " " << c.to;
    }
    EXPECT_EQ(periodChipLabel(Lang::Ru, {"custom", "2025-03-03", "2025-03-05", {}}, now),
              "3–5 марта");
    // The chip capitalises the preset's text, so 30d starts with a capital letter here.
    EXPECT_EQ(periodChipLabel(Lang::Ru, preset("30d"), now), "Последние 30 дней");

    struct Sub {
        PeriodState state;
        const char* ru;
        const char* en;
    } subs[] = {
        {preset("all"), "Всё время", "All time"},
        {preset("week"), "11 неделя", "Week 11"},
        {preset("this-month"), "март", "March"},
        {preset("quarter"), "I квартал", "Q1"},
        {preset("year"), "2025", "2025"},
        {preset("30d"), "30 дней", "30 days"},
        {preset("7d"), "7 дней", "7 days"},
        {preset("today"), "Сегодня", "Today"},
        {{"custom", "2025-03-05", "2025-03-05", {}}, "5 марта", "March 5"},
        {{"custom", "2025-03-03", "2025-04-05", {}}, "3 марта – 5 апреля", "March 3 – April 5"},
        {{"custom", "", "", {}}, "1 марта – 16 марта", "March 1 – March 16"},
        {{"custom", "2024-01-01", "2025-12-31", {}},
         "1 января 2024 – 31 декабря 2025",
         "January 1, 2024 – December 31, 2025"},
    };
    // Custom with empty dates falls back to the month so far, 1 to 16 March. The Russian month for
    // this-month stays lowercase here, unlike the menu label.
    for (const auto& s : subs) {
        EXPECT_EQ(donutSubLabel(Lang::Ru, s.state, now), s.ru) << s.state.period;
        EXPECT_EQ(donutSubLabel(Lang::En, s.state, now), s.en) << s.state.period;
    }
}

TEST_F(PeriodTest, MonthNamesAndDayWords) {
    std::string_view nominative[] = {"январь",   "февраль", "март",   "апрель",
                                     "май",      "июнь",    "июль",   "август",
                                     "сентябрь", "октябрь", "ноябрь", "декабрь"};
    std::string_view genitive[] = {"января", "февраля", "марта",    "апреля",  "мая",    "июня",
                                   "июля",   "августа", "сентября", "октября", "ноября", "декабря"};
    std::string_view shortForm[] = {"янв", "фев", "мар", "апр", "май", "июн",
                                    "июл", "авг", "сен", "окт", "ноя", "дек"};
    std::string_view dative[] = {"январю", "февралю", "марту",    "апрелю",  "маю",    "июню",
                                 "июлю",   "августу", "сентябрю", "октябрю", "ноябрю", "декабрю"};
    for (int m = 1; m <= 12; ++m) {
        EXPECT_EQ(monthName(Lang::Ru, m, MonthForm::Nominative), nominative[m - 1]);
        EXPECT_EQ(monthName(Lang::Ru, m, MonthForm::Genitive), genitive[m - 1]);
        EXPECT_EQ(monthName(Lang::Ru, m, MonthForm::Short), shortForm[m - 1]);
        EXPECT_EQ(monthName(Lang::Ru, m, MonthForm::Dative), dative[m - 1]);
    }
    EXPECT_EQ(monthName(Lang::En, 3, MonthForm::Dative), "March");
    EXPECT_EQ(monthYearTitle(Lang::Ru, {2025, 3, 1}), "Март 2025");
    EXPECT_EQ(monthYearTitle(Lang::Ru, {2025, 7, 1}), "Июль 2025");  // р–я row of Cyrillic
    // ё and Ё lie outside the basic а–я and А–Я ranges, so capitalising them needs its own
    // mapping.
    EXPECT_EQ(capitalized("ёлка"), "Ёлка");
    EXPECT_EQ(weekdayDayMonthLabel(Lang::Ru, {2025, 3, 3}), "пн, 3 марта");

    struct {
        std::int64_t n;
        std::string_view word;
    } words[] = {{1, "день"},   {2, "дня"},    {4, "дня"},   {5, "дней"},  {11, "дней"},
                 {12, "дней"},  {14, "дней"},  {21, "день"}, {22, "дня"},  {31, "день"},
                 {111, "дней"}, {101, "день"}, {0, "дней"},  {1004, "дня"}};
    // Russian uses день for numbers ending in 1 except 11, дня for numbers ending in 2 to 4 except
    // 12 to 14, and дней otherwise. 101 therefore takes день, 111 takes дней and 1004 takes дня.
    for (auto w : words) {
        EXPECT_EQ(dayCountWord(w.n), w.word) << w.n;
        // Counts are grouped in threes: "1 004 дня".
        EXPECT_EQ(dayCountText(Lang::Ru, w.n), i18n::formatCount(w.n) + " " + std::string(w.word));
    }
    // English uses the singular only for exactly one day.
    EXPECT_EQ(dayCountText(Lang::En, 1), "1 day");
    EXPECT_EQ(dayCountText(Lang::En, 31), "31 days");
}

TEST_F(PeriodTest, CustomPopoverQuickButtonsAndSummaryLine) {
    // Last 90 days includes today: 15 December days, 31, 28 and 16 March days make 90.
    EXPECT_EQ(quickRangeDates(QuickRange::Last90Days, now),
              (DateRange{{2024, 12, 17}, {2025, 3, 16}}));
    EXPECT_EQ(quickRangeDates(QuickRange::PreviousMonth, now),
              (DateRange{{2025, 2, 1}, {2025, 2, 28}}));
    EXPECT_EQ(quickRangeDates(QuickRange::YearToDate, now),
              (DateRange{{2025, 1, 1}, {2025, 3, 16}}));

    struct {
        std::int64_t at;
        DateRange previousQuarter;
    } quarters[] = {
        {localAt(2025, 1, 10), {{2024, 10, 1}, {2024, 12, 31}}},
        {localAt(2025, 3, 31, 23, 59), {{2024, 10, 1}, {2024, 12, 31}}},
        {localAt(2025, 4, 1), {{2025, 1, 1}, {2025, 3, 31}}},
        {localAt(2025, 12, 31), {{2025, 7, 1}, {2025, 9, 30}}},
    };
    // Previous quarter is the whole quarter before now's. 23:59 on 31 March still lies in Q1, so
    // it gives Q4 2024, while 1 April gives Q1 2025.
    for (auto q : quarters) {
        EXPECT_EQ(quickRangeDates(QuickRange::PreviousQuarter, q.at), q.previousQuarter)
            << formatLocalIso(q.at);
    }
    // In January the previous month is last year's December.
    EXPECT_EQ(quickRangeDates(QuickRange::PreviousMonth, localAt(2025, 1, 10)),
              (DateRange{{2024, 12, 1}, {2024, 12, 31}}));

    // A button is reported active only when both dates match its range exactly. One day short
    // matches none.
    EXPECT_EQ(activeQuickRange("2025-02-01", "2025-02-28", now), QuickRange::PreviousMonth);
    EXPECT_EQ(activeQuickRange("2025-01-01", "2025-03-16", now), QuickRange::YearToDate);
    EXPECT_EQ(activeQuickRange("2025-02-01", "2025-02-27", now), std::nullopt);

    // The day count is inclusive, so 3 March to 5 April is 29 March days plus 5 April days, 34. A
    // reversed or half-empty range gives the prompt text instead.
    EXPECT_EQ(customSummaryLine(Lang::Ru, "2025-03-01", "2025-03-31", now), "1–31 марта · 31 день");
    EXPECT_EQ(customSummaryLine(Lang::Ru, "2025-03-05", "2025-03-05", now), "5 марта · 1 день");
    EXPECT_EQ(customSummaryLine(Lang::Ru, "2025-03-03", "2025-04-05", now),
              "3 марта – 5 апреля · 34 дня");
    EXPECT_EQ(customSummaryLine(Lang::En, "2025-03-01", "2025-03-31", now), "March 1–31 · 31 days");
    EXPECT_EQ(customSummaryLine(Lang::Ru, "2025-03-05", "2025-03-03", now),
              "Выберите корректный диапазон");
    EXPECT_EQ(customSummaryLine(Lang::Ru, "", "2025-03-03", now), "Выберите корректный диапазон");

    // A backwards range is never applied; a valid one selects `custom`.
    PeriodState s = summaryDonutDefaultState();
    // A rejected range leaves the state untouched, still at the donut default of this-month.
    EXPECT_FALSE(applyCustomRange(s, "2025-03-05", "2025-03-03"));
    EXPECT_EQ(s.period, "this-month");
    EXPECT_TRUE(applyCustomRange(s, "2025-03-03", "2025-03-05"));
    EXPECT_EQ(s.period, "custom");
    EXPECT_EQ(s.customFrom, "2025-03-03");

    // customFromLatest returns the given date, or now's local date when the text is empty.
    // customToEarliest returns the given date.
    EXPECT_EQ(customFromLatest("", now), (LocalDate{2025, 3, 16}));
    EXPECT_EQ(customFromLatest("2025-03-05", now), (LocalDate{2025, 3, 5}));
    EXPECT_EQ(customToEarliest("2025-03-03"), (LocalDate{2025, 3, 3}));
}

TEST_F(PeriodTest, PresetIdsRoundTripInMenuOrder) {
    std::string_view ids[] = {"all", "week", "this-month", "quarter", "year",
                              "30d", "7d",   "today",      "custom"};
    // kPeriodPresets is in menu order. Each preset's id parses back to the same preset, and
    // "month" is not an id.
    for (std::size_t i = 0; i < kPeriodPresets.size(); ++i) {
        EXPECT_EQ(presetId(kPeriodPresets[i]), ids[i]);
        EXPECT_EQ(parsePresetId(ids[i]), kPeriodPresets[i]);
    }
    EXPECT_EQ(parsePresetId("month"), std::nullopt);
}

TEST_F(PeriodTest, TypedDatesReadOnlyRealDays) {
    // A dotted date needs a two-digit day, a two-digit month and a four-digit year, and it must be
    // a real day. 29 February therefore parses only in a leap year, and formatting pads back to
    // two digits.
    EXPECT_EQ(parseDottedDate("05.03.2025"), (LocalDate{2025, 3, 5}));
    EXPECT_EQ(parseDottedDate("29.02.2024"), (LocalDate{2024, 2, 29}));
    for (const char* bad : {"29.02.2025", "5.3.2025", "05-03-2025", "32.01.2025", "00.01.2025",
                            "05.13.2025", "  .  .    ", ""}) {
        EXPECT_FALSE(parseDottedDate(bad).has_value()) << bad;
    }
    EXPECT_EQ(formatDottedDate({2025, 3, 5}), "05.03.2025");
}

}  // namespace
}  // namespace zorvik::insights
