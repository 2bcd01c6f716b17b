/*
 * Tests the recurrence helpers. Schedule JSON is expanded into UTC millisecond instants and
 * checked against calendar rules, candidate bounds and interval caps. Validation must report its
 * error messages in a fixed order. Occurrence ids are name-based UUIDs, ISO instants must parse
 * and format both ways, and monthly plan dates must follow the local calendar. Expected values are
 * written as ISO strings through the local helpers, and the local-calendar cases pin TZ with a
 * scoped guard.
 */
#include "ledger/recurrence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace zorvik::ledger {
namespace {

// Formats each instant so that a failing comparison prints readable dates instead of millisecond
// counts.
std::vector<std::string> isoAll(const std::vector<std::int64_t>& list) {
    std::vector<std::string> out;
    for (auto at : list) {
        out.push_back(formatIsoInstant(at));
    }
    return out;
}

// Calls value() on the parse result, so unparseable text throws std::bad_optional_access instead
// of yielding a bogus instant.
std::int64_t iso(const char* text) {
    return parseIsoInstant(text).value();
}

// Pins the process time zone for the local-calendar cases and puts it back afterwards.
class LocalZone {
  public:
    // Copies the old value into a std::string before setenv, because the pointer getenv returned
    // may be overwritten by a later setenv; tzset then makes the C library reread TZ.
    explicit LocalZone(const char* tz) {
        if (const char* old = std::getenv("TZ")) {
            old_ = old;
        }
        ::setenv("TZ", tz, 1);
        ::tzset();
    }
    // Puts the saved TZ back or unsets it, then calls tzset again so later tests see the zone they
    // started with.
    ~LocalZone() {
        if (old_) {
            ::setenv("TZ", old_->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }

  private:
    // Empty when TZ was unset on entry, which the destructor restores with unsetenv rather than
    // setting an empty value.
    std::optional<std::string> old_;
};

// Example: daily every 3 days from 27 February 2026 gives 2 March and then 5 March at
// 23:59:59.999. That equals the until instant and is still listed, so until is inclusive. Example:
// every second week from Wednesday 16 December skips the week of 21 and 25 December and resumes on
// 28 December and 1 January.
TEST(RecurrenceTest, OccurrencesFollowTheUtcCalendar) {
    struct Case {
        const char* name;
        const char* schedule;
        std::vector<std::string> expected;
    } cases[] = {
        {"monthly from 31 January clamps to each month's end",
         R"({"kind":"monthly","anchor":"2026-01-31T09:00:00.000Z","end":{"mode":"count","count":4}})",
         {"2026-01-31T09:00:00.000Z", "2026-02-28T09:00:00.000Z", "2026-03-31T09:00:00.000Z",
          "2026-04-30T09:00:00.000Z"}},
        {"a leap February keeps its 29th",
         R"({"kind":"monthly","anchor":"2028-01-31T00:00:00.000Z","end":{"mode":"count","count":2}})",
         {"2028-01-31T00:00:00.000Z", "2028-02-29T00:00:00.000Z"}},
        {"weekly from a Wednesday on Monday and Friday starts that Friday",
         R"({"kind":"weekly","anchor":"2026-12-16T10:30:00.000Z","days_of_week":["fri","mon"],"end":{"mode":"count","count":3}})",
         {"2026-12-18T10:30:00.000Z", "2026-12-21T10:30:00.000Z", "2026-12-25T10:30:00.000Z"}},
        {"every second week, across a year end",
         R"({"kind":"weekly","anchor":"2026-12-16T10:30:00.000Z","days_of_week":["mon","fri"],"interval":2,"end":{"mode":"count","count":3}})",
         {"2026-12-18T10:30:00.000Z", "2026-12-28T10:30:00.000Z", "2027-01-01T10:30:00.000Z"}},
        {"an older single day_of_week",
         R"({"kind":"weekly","anchor":"2026-12-14T08:00:00.000Z","days_of_week":[],"day_of_week":"sun","end":{"mode":"count","count":2}})",
         {"2026-12-20T08:00:00.000Z", "2026-12-27T08:00:00.000Z"}},
        {"every three days until an instant",
         R"({"kind":"daily","anchor":"2026-02-27T23:59:59.999Z","interval":3,"end":{"mode":"until","until":"2026-03-05T23:59:59.999Z"}})",
         {"2026-02-27T23:59:59.999Z", "2026-03-02T23:59:59.999Z", "2026-03-05T23:59:59.999Z"}},
        {"monthly on the last day",
         R"({"kind":"monthly","anchor":"2026-01-10T12:00:00.000Z","last_day":true,"end":{"mode":"count","count":3}})",
         {"2026-01-31T12:00:00.000Z", "2026-02-28T12:00:00.000Z", "2026-03-31T12:00:00.000Z"}},
        {"monthly on a day before the anchor's starts next month",
         R"({"kind":"monthly","anchor":"2026-01-20T12:00:00.000Z","day_of_month":5,"interval":2,"end":{"mode":"count","count":2}})",
         {"2026-03-05T12:00:00.000Z", "2026-05-05T12:00:00.000Z"}},
        {"yearly on 29 February falls back to the 28th",
         R"({"kind":"yearly","anchor":"2028-02-29T06:00:00.000Z","month":2,"day_of_month":29,"end":{"mode":"count","count":3}})",
         {"2028-02-29T06:00:00.000Z", "2029-02-28T06:00:00.000Z", "2030-02-28T06:00:00.000Z"}},
        {"an offset anchor is read as its UTC instant",
         R"({"kind":"daily","anchor":"2026-03-01T02:00:00+03:00","end":{"mode":"count","count":1}})",
         {"2026-02-28T23:00:00.000Z"}},
        {"a weekly schedule without a valid day has none",
         R"({"kind":"weekly","anchor":"2026-12-16T10:30:00.000Z","days_of_week":["funday"]})",
         {}},
        {"an unreadable anchor has none", R"({"kind":"daily","anchor":"yesterday"})", {}},
    };
    // The case name is streamed into each failure so the message shows which schedule broke.
    for (const auto& c : cases) {
        EXPECT_EQ(isoAll(occurrences(Json::parse(c.schedule))), c.expected) << c.name;
    }
}

// A schedule with no end, or with an end that cannot be read, must still stop, at the candidate
// bound or at the calendar's last year.
TEST(RecurrenceTest, EndlessSchedulesStopAtTheCandidateBound) {
    const Json never = Json::parse(R"({"kind":"daily","anchor":"2000-01-01T00:00:00.000Z"})");
    // Every daily candidate from the anchor on is kept, so the result fills the whole bound.
    EXPECT_EQ(occurrences(never).size(), static_cast<std::size_t>(kMaxOccurrenceCandidates));
    // An unreadable until means no limit rather than no occurrences: a yearly rule runs to
    // the last year an ISO date names.
    const Json badUntil = Json::parse(
        R"({"kind":"yearly","anchor":"2000-01-01T00:00:00.000Z","month":1,"day_of_month":1,"end":{"mode":"until","until":"soon"}})");
    const auto years = occurrences(badUntil);
    // Years 2000 through 9999 inclusive make 8000 instants, which is fewer than the bound, so the
    // calendar stops this rule first.
    ASSERT_EQ(years.size(), 8000u);
    EXPECT_EQ(formatIsoInstant(years.back()), "9999-01-01T00:00:00.000Z");
    // Candidates dropped before the anchor count toward the bound too.
    const Json weekly = Json::parse(
        R"({"kind":"weekly","anchor":"2026-12-20T00:00:00.000Z","days_of_week":["mon","sun"]})");
    // The "older single day_of_week" case shows 2026-12-20 is a Sunday. The Monday candidate of
    // that week, 14 December, falls before the anchor and is dropped, yet it still uses up one
    // slot of the bound.
    EXPECT_EQ(occurrences(weekly).size(), static_cast<std::size_t>(kMaxOccurrenceCandidates - 1));
}

// The largest steps the cap allows, from the last years the calendar names: the instants
// stay in order and end with year 9999, and a stored rule whose step is past the cap
// gives no instants at all (its arithmetic would leave the int64 range).
TEST(RecurrenceTest, LongStepsStayInOrderAndStoredOnesPastTheCapGiveNothing) {
    // Each schedule takes the largest allowed step from late in the calendar, or from year 1, so
    // that a second step would pass year 9999.
    const char* schedules[] = {
        R"({"kind":"daily","anchor":"9990-06-15T08:00:00.000Z","interval":1000})",
        R"({"kind":"weekly","anchor":"9000-03-01T00:00:00.000Z","days_of_week":["tue","sat"],"interval":1000})",
        R"({"kind":"monthly","anchor":"8500-01-31T23:59:59.999Z","interval":1000})",
        R"({"kind":"yearly","anchor":"0001-02-28T12:00:00.000Z","month":2,"day_of_month":29,"interval":1000})",
    };
    for (const char* text : schedules) {
        const auto all = occurrences(Json::parse(text));
        ASSERT_FALSE(all.empty()) << text;
        EXPECT_TRUE(std::is_sorted(all.begin(), all.end())) << text;
        // Fixed-width ISO strings compare the same way as the instants, so a lexicographic
        // EXPECT_LE checks that nothing passes the calendar's last millisecond.
        EXPECT_LE(formatIsoInstant(all.back()), "9999-12-31T23:59:59.999Z") << text;
    }
    // Yearly 29 February from year 1 with step 1000 gives years 1, 1001, …, 9001. None of them are
    // leap years, so each falls back to the 28th, and 9001 is the last year at or below 9999.
    EXPECT_EQ(isoAll(occurrences(Json::parse(schedules[3]))).back(), "9001-02-28T12:00:00.000Z");

    // These are stored schedules with steps past the cap, written as a huge integer, the largest
    // int32 and a double. All three parse as JSON but must be refused before any date arithmetic.
    for (
        const char* stored : {
            R"({"kind":"daily","anchor":"2026-01-01T00:00:00Z","interval":18014398509481984})",
            R"({"kind":"monthly","anchor":"2026-01-01T00:00:00Z","interval":2147483647})",
            R"({"kind":"yearly","anchor":"2026-01-01T00:00:00Z","month":1,"day_of_month":1,"interval":5e18})",
        }) {
        const Json schedule = Json::parse(stored);
        // parseRecurrenceSchedule signals refusal with a falsy result, and occurrences and
        // firstOccurrence follow it with empty results.
        EXPECT_FALSE(parseRecurrenceSchedule(schedule)) << stored;
        EXPECT_TRUE(occurrences(schedule).empty()) << stored;
        EXPECT_FALSE(firstOccurrence(schedule)) << stored;
    }
}

TEST(RecurrenceTest, FirstAndNextOccurrences) {
    const Json s = Json::parse(
        R"({"kind":"monthly","anchor":"2026-01-31T09:00:00.000Z","end":{"mode":"count","count":4}})");
    EXPECT_EQ(formatIsoInstant(*firstOccurrence(s)), "2026-01-31T09:00:00.000Z");
    // The start bound is inclusive: asking from exactly 28 February 09:00 returns that occurrence
    // first.
    EXPECT_EQ(isoAll(nextOccurrences(s, iso("2026-02-28T09:00:00.000Z"), 2)),
              (std::vector<std::string>{"2026-02-28T09:00:00.000Z", "2026-03-31T09:00:00.000Z"}));
    // Asks for five but gets one, because a count of 4 leaves only 30 April after 1 April.
    EXPECT_EQ(isoAll(nextOccurrences(s, iso("2026-04-01T00:00:00.000Z"), 5)),
              (std::vector<std::string>{"2026-04-30T09:00:00.000Z"}));
    // An unknown kind gives no first occurrence rather than throwing.
    EXPECT_FALSE(firstOccurrence(Json::parse(R"({"kind":"hourly","anchor":"2026-01-01"})")));
}

// Several cases break more than one rule to pin the order of the checks. Kind is checked before
// anchor, interval before the weekly days, last_day exclusivity before the day_of_month range, and
// month before day_of_month.
TEST(RecurrenceTest, ValidationReportsTheFirstFailingRule) {
    struct Case {
        const char* schedule;
        const char* message;  // nullptr: valid
    } cases[] = {
        {R"({"kind":"hourly","anchor":"x","interval":0})",
         "validateRecurrenceSchedule: неизвестная частота 'hourly'."},
        {R"({"anchor":"2026-01-01"})", "validateRecurrenceSchedule: неизвестная частота ''."},
        {R"({"kind":"daily","anchor":"2026-02-30T00:00:00Z"})",
         "validateRecurrenceSchedule: требуется корректный anchor (ISO-дата старта серии)."},
        {R"({"kind":"daily","anchor":"2026-01-01T00:00:00Z","interval":1.5})",
         "validateRecurrenceSchedule: interval должен быть целым ≥ 1, получено '1.5'."},
        {R"({"kind":"daily","anchor":"2026-01-01T00:00:00Z","interval":"2"})",
         "validateRecurrenceSchedule: interval должен быть целым ≥ 1, получено '2'."},
        {R"({"kind":"weekly","anchor":"2026-01-01T00:00:00Z","days_of_week":["xyz"],"interval":0})",
         "validateRecurrenceSchedule: interval должен быть целым ≥ 1, получено '0'."},
        {R"({"kind":"weekly","anchor":"2026-01-01T00:00:00Z"})",
         "validateRecurrenceSchedule: недельное расписание требует хотя бы один день недели."},
        {R"({"kind":"monthly","anchor":"2026-01-01T00:00:00Z","last_day":true,"day_of_month":40})",
         "validateRecurrenceSchedule: last_day и day_of_month взаимоисключают друг друга."},
        {R"({"kind":"monthly","anchor":"2026-01-01T00:00:00Z","day_of_month":32})",
         "validateRecurrenceSchedule: day_of_month должен быть 1..31, получено '32'."},
        {R"({"kind":"yearly","anchor":"2026-01-01T00:00:00Z","month":13,"day_of_month":40})",
         "validateRecurrenceSchedule: month должен быть 1..12, получено '13'."},
        {R"({"kind":"yearly","anchor":"2026-01-01T00:00:00Z","month":2})",
         "validateRecurrenceSchedule: day_of_month должен быть 1..31, получено ''."},
        {R"({"kind":"daily","anchor":"2026-01-01T00:00:00Z","end":{"mode":"count","count":0}})",
         "validateRecurrenceSchedule: end.count должен быть целым ≥ 1, получено '0'."},
        {R"({"kind":"daily","anchor":"2026-01-01T00:00:00Z","end":{"mode":"until","until":"31.01.2026"}})",
         "validateRecurrenceSchedule: end.until — некорректная дата '31.01.2026'."},
        {R"({"kind":"daily","anchor":"2026-01-02T00:00:00Z","end":{"mode":"until","until":"2026-01-01T23:59:59.999Z"}})",
         "validateRecurrenceSchedule: end.until раньше anchor — серия пустая."},
        {R"({"kind":"daily","anchor":"2026-01-01T00:00:00Z","end":{"mode":"after"}})",
         "validateRecurrenceSchedule: неизвестный режим окончания 'after'."},
        {R"({"kind":"daily","anchor":"2026-01-01T00:00:00Z","interval":2.0,"end":{"mode":"never"}})",
         nullptr},
        // A step beyond the cap, however it is written, before any arithmetic is done on it.
        {R"({"kind":"daily","anchor":"2026-01-01T00:00:00Z","interval":36028797018963970})",
         "validateRecurrenceSchedule: interval не может быть больше 1000, получено "
         "'36028797018963970'."},
        {R"({"kind":"monthly","anchor":"2026-01-01T00:00:00Z","interval":1001})",
         "validateRecurrenceSchedule: interval не может быть больше 1000, получено '1001'."},
        {R"({"kind":"yearly","anchor":"2026-01-01T00:00:00Z","month":1,"day_of_month":1,"interval":1e300})",
         "validateRecurrenceSchedule: interval не может быть больше 1000, получено '1e+300'."},
        {R"({"kind":"weekly","anchor":"2026-01-01T00:00:00Z","days_of_week":["sun"],"interval":1000})",
         nullptr},
        {R"({"kind":"monthly","anchor":"2026-01-01T00:00:00Z","last_day":true})", nullptr},
    };
    // Each case is parsed fresh, so an invalid case cannot leak state into the next one.
    for (const auto& c : cases) {
        const Json schedule = Json::parse(c.schedule);
        // A null message marks a schedule that must pass: a 2.0 interval counts as an integer, an
        // interval of exactly 1000 is allowed, and last_day needs no day_of_month.
        if (!c.message) {
            EXPECT_NO_THROW(validateRecurrenceSchedule(schedule)) << c.schedule;
            continue;
        }
        try {
            validateRecurrenceSchedule(schedule);
            // Reached only when validation returns normally for a schedule that should be refused.
            ADD_FAILURE() << "accepted: " << c.schedule;
        } catch (const RecurrenceScheduleError& e) {
            // The whole text is compared, including the quoted offending value, such as '1e+300'
            // for a double or '' for a missing field.
            EXPECT_STREQ(e.what(), c.message) << c.schedule;
        }
    }
}

TEST(RecurrenceTest, OccurrenceIdsAreNameBasedUuids) {
    // The RFC 4122 example: "www.example.com" in the DNS namespace.
    EXPECT_EQ(uuidV5("6ba7b810-9dad-11d1-80b4-00c04fd430c8", "www.example.com"),
              "2ed6657d-e927-568b-95e1-2665a8aea6a2");
    const std::string rule = "018f3a2b-7c4d-7e5f-8a9b-0c1d2e3f4a5b";
    // An occurrence id is derived from the rule id and the instant alone, so it can be recomputed
    // anywhere the same pair is known.
    EXPECT_EQ(occurrenceId(rule, iso("2026-03-01T09:00:00.000Z")),
              "eb91914a-c6e6-57f4-a92a-8565741a9e70");
    // Instants one millisecond apart must get different ids, so the full millisecond precision
    // feeds the name.
    EXPECT_NE(occurrenceId(rule, iso("2026-03-01T09:00:00.001Z")),
              occurrenceId(rule, iso("2026-03-01T09:00:00.000Z")));
    // A malformed namespace is refused with the schedule error type rather than hashed.
    EXPECT_THROW(uuidV5("not-a-uuid", "x"), RecurrenceScheduleError);
}

TEST(RecurrenceTest, IsoInstantsReadAndWrite) {
    // Texts without an offset are read as local time, so the zone is fixed to UTC to make their
    // expected values hold.
    LocalZone zone("UTC0");
    struct Case {
        const char* text;
        std::optional<std::int64_t> expected;
    } cases[] = {
        {"2026-03-01T09:00:00.000Z", 1772355600000},
        {"2026-03-01T09:00:00.5Z", 1772355600500},
        {"2026-03-01T12:00:00+03:00", 1772355600000},
        {"2026-03-01T04:00-0500", 1772355600000},
        {"2026-03-01", 1772323200000},
        {"1969-12-31T23:59:59.999Z", -1},
        {"0001-01-01T00:00:00Z", -62135596800000},
        // Without an offset, in the tests' UTC: the one second mktime answers -1 for.
        {"1969-12-31T23:59:59.250", -750},
        {"2026-02-29T00:00:00Z", std::nullopt},
        {"2026-03-01T24:00:00Z", std::nullopt},
        {"2026-03-01T09:00:00Zjunk", std::nullopt},
        {"01.03.2026", std::nullopt},
        {"", std::nullopt},
    };
    // std::optional equality compares both presence and value, so a nullopt row fails if the
    // parser accepts it.
    for (const auto& c : cases) {
        EXPECT_EQ(parseIsoInstant(c.text), c.expected) << c.text;
    }
    // Negative instants format as the millisecond before the epoch rather than as a negative
    // fraction.
    EXPECT_EQ(formatIsoInstant(-1), "1969-12-31T23:59:59.999Z");
    EXPECT_EQ(formatIsoInstant(1772355600000), "2026-03-01T09:00:00.000Z");
}

TEST(RecurrenceTest, MonthlyPlanDatesFollowTheLocalCalendar) {
    // A POSIX rule for a zone one hour ahead of UTC, with summer time from the last Sunday in
    // March to the last Sunday in October, so the plan crosses a clock change.
    LocalZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
    const std::int64_t start = parseIsoInstant("2026-01-31T10:00:00+01:00").value();
    // The end bound is the last local millisecond of April 2026, so the April date is included.
    const auto dates = monthlyDates(start, *localMonthEnd("2026-04"));
    // Same local day (clamped) and local time, across the change to summer time.
    EXPECT_EQ(isoAll(dates),
              (std::vector<std::string>{"2026-01-31T09:00:00.000Z", "2026-02-28T09:00:00.000Z",
                                        "2026-03-31T08:00:00.000Z", "2026-04-30T08:00:00.000Z"}));
    // 30 April 23:59:59.999 at summer offset +02:00 is 21:59:59.999 UTC.
    EXPECT_EQ(formatIsoInstant(*localMonthEnd("2026-04")), "2026-04-30T21:59:59.999Z");
    // Month 13 and a month written without its leading zero are both refused.
    EXPECT_FALSE(localMonthEnd("2026-13"));
    EXPECT_FALSE(localMonthEnd("2026-4"));
}

TEST(RecurrenceTest, MonthlyPlanDatesStopAtTheLimitOrUntil) {
    // In POSIX notation a negative offset is east of UTC, so this zone is five hours ahead and has
    // no summer time.
    LocalZone zone("XYZ-5");
    const std::int64_t start = parseIsoInstant("2026-03-15T12:00:00+05:00").value();
    // Monthly from 15 March 2026 through March 2029 gives 10 dates in 2026, 12 in 2027, 12 in 2028
    // and 3 in 2029, 37 in all. Ending at February 2029 drops the last one.
    EXPECT_EQ(monthlyDates(start, *localMonthEnd("2029-03")).size(), 37u);
    EXPECT_EQ(monthlyDates(start, *localMonthEnd("2029-02")).size(), 36u);
    // The third argument caps the count before the end bound does.
    EXPECT_EQ(monthlyDates(start, *localMonthEnd("2029-03"), 10).size(), 10u);
    // An end equal to the start still yields the start, and an end one millisecond earlier yields
    // nothing.
    EXPECT_EQ(monthlyDates(start, start).size(), 1u);
    EXPECT_TRUE(monthlyDates(start, start - 1).empty());
}

}  // namespace
}  // namespace zorvik::ledger
