// zorvik-cli recurring add/list/show/run/skip/stop/occurrences and op edit/delete --scope,
// run as a separate process on a private home with a personal book.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "base/json.h"
#include "ledger/recurrence.h"
#include "support/test_support.h"

namespace zorvik {
namespace {

using test::runCli;

// Milliseconds in one day.
constexpr std::int64_t kDay = 86'400'000;

// The CLI reads the real clock unless --now is given, so rule starts are placed relative to this
// wall-clock reading.
std::int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Each test runs CLI processes on a fresh temporary home with a personal book and one RUB account,
// with TZ set for the length of the test.
struct RecurringCli : ::testing::Test {
    test::TempDir home;
    std::string account;

    void SetUp() override {
        ::setenv("TZ", "Europe/Moscow", 1);
        json({"book", "add", "Личная"});
        account = json({"account", "add", "Карта", "--currency", "RUB"})["id"];
    }
    void TearDown() override { ::unsetenv("TZ"); }

    Json json(const std::vector<std::string>& args) {
        std::vector<std::string> all{"--json"};
        all.insert(all.end(), args.begin(), args.end());
        auto r = runCli(home.path(), all);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return r.exitCode == 0 ? Json::parse(r.out) : Json();
    }

    // Adds a daily 500 expense on the account from start, given as an ISO instant. Extra flags in
    // more are appended at the end.
    Json addDaily(std::int64_t start, const std::vector<std::string>& more = {}) {
        std::vector<std::string> args{"recurring", "add",      "--kind",
                                      "expense",   "--amount", "500",
                                      "--account", account,    "--every",
                                      "day",       "--start",  ledger::formatIsoInstant(start)};
        args.insert(args.end(), more.begin(), more.end());
        return json(args);
    }

    // Counts operations through the CLI itself.
    std::int64_t ops() { return json({"op", "count"})["count"].get<std::int64_t>(); }
};

TEST_F(RecurringCli, ADailyRuleFarBehindCatchesUpOverTwoRuns) {
    // The start lies 1000 days back plus a minute, so the occurrences up to now are days 0 to 999,
    // which is 1000 in all. add creates 750 of them and the run creates the other 250.
    const Json rule = addDaily(nowMs() - 1000 * kDay + 60'000);
    EXPECT_EQ(rule["created_count"], 750);
    const Json run = json({"recurring", "run"});
    EXPECT_EQ(run["created"], 250);
    EXPECT_EQ(run["rules_processed"], 1);
    EXPECT_EQ(run["rules_ended"], 0);
    EXPECT_EQ(ops(), 1000);
    EXPECT_EQ(json({"recurring", "list"})["items"].size(), 1u);
    // show returns the next five occurrences of the rule.
    EXPECT_EQ(json({"recurring", "show", rule["id"]})["next_occurrences"].size(), 5u);
}

TEST_F(RecurringCli, ARunNamesARuleItSkipsForTheAmountBoundAndDoesNotEndAsASuccess) {
    // The amount is beyond what can be stored. The start lies two days back, so occurrences are
    // due, but add creates none.
    std::vector<std::string> args{
        "recurring", "add",      "--kind",
        "income",    "--amount", "35000000000000000",
        "--account", account,    "--every",
        "day",       "--start",  ledger::formatIsoInstant(nowMs() - 2 * kDay)};
    const Json rule = json(args);
    EXPECT_EQ(rule["created_count"], 0);
    // The run ends with exit code 1 and names the skipped rule in stdout rather than counting it
    // as ended.
    const auto run = runCli(home.path(), {"recurring", "run"});
    EXPECT_EQ(run.exitCode, 1);
    const std::string id = rule["id"];
    EXPECT_NE(run.out.find("Правило " + id + " пропущено: Сумма слишком велика"), std::string::npos)
        << run.out << run.err;
    // Nothing was stored for that rule.
    EXPECT_EQ(ops(), 0);
}

TEST_F(RecurringCli, SkipAndStop) {
    // A start one day ahead means add creates nothing yet, so skip takes the first upcoming
    // occurrence, the start itself.
    const std::int64_t start = nowMs() + kDay;
    const std::string id = addDaily(start)["id"];
    const Json skipped = json({"recurring", "skip", id});
    EXPECT_EQ(skipped["skipped_at"], ledger::formatIsoInstant(start));
    const std::string runAt = ledger::formatIsoInstant(start + 2 * kDay);
    // Up to two days after start there are three occurrences. The skipped one leaves two to
    // create.
    EXPECT_EQ(json({"recurring", "run", "--now", runAt})["created"], 2);
    // The skipped occurrence is a deleted operation, not a live one.
    EXPECT_EQ(runCli(home.path(), {"op", "show", skipped["operation_id"]}).exitCode, 1);

    // After stop, a run nine days later creates nothing, the count stays at 2, and the rule leaves
    // the list.
    json({"recurring", "stop", id});
    EXPECT_EQ(
        json({"recurring", "run", "--now", ledger::formatIsoInstant(start + 9 * kDay)})["created"],
        0);
    EXPECT_EQ(ops(), 2);
    EXPECT_TRUE(json({"recurring", "list"})["items"].empty());
}

TEST_F(RecurringCli, OccurrencesPreviewASchedule) {
    // An anchor on the 31st lands on the last day of each shorter month and returns to the 31st
    // when a month has one.
    const Json monthly =
        json({"recurring", "occurrences", "--schedule",
              R"({"kind":"monthly","anchor":"2026-01-31T09:00:00.000Z"})", "-n", "4"});
    EXPECT_EQ(monthly["occurrences"],
              (Json{"2026-01-31T09:00:00.000Z", "2026-02-28T09:00:00.000Z",
                    "2026-03-31T09:00:00.000Z", "2026-04-30T09:00:00.000Z"}));
    // The anchor is not on a listed weekday, so the first occurrence is the next listed day after
    // it. Input without milliseconds comes back with .000Z.
    const Json weekly =
        json({"recurring", "occurrences", "--schedule",
              R"({"kind":"weekly","anchor":"2026-12-16T10:00:00Z","days_of_week":["mon","fri"]})",
              "-n", "1"});
    EXPECT_EQ(weekly["occurrences"][0], "2026-12-18T10:00:00.000Z");
    auto bad =
        runCli(home.path(), {"recurring", "occurrences", "--schedule", R"({"kind":"hourly"})"});
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_NE(bad.err.find("validateRecurrenceSchedule: неизвестная частота 'hourly'."),
              std::string::npos);
}

TEST_F(RecurringCli, OperationsOfASeriesAreEditedByScope) {
    // The start is rounded down to a whole second and set ten days back, so all three occurrences
    // of the count are in the past and created at add.
    const std::int64_t start = nowMs() / 1000 * 1000 - 10 * kDay;
    const std::string id = addDaily(start, {"--count", "3"})["id"];
    // occurrenceId derives an operation id from the rule id and the instant, so the third
    // operation can be addressed without listing.
    const std::string third = ledger::occurrenceId(id, start + 2 * kDay);

    // Scope future from the last occurrence touches one operation and moves it to a new rule,
    // whose schedule ends after that single occurrence.
    const Json edited = json({"op", "edit", third, "--scope", "future", "--amount", "700"});
    EXPECT_EQ(edited["affected"], 1);
    ASSERT_TRUE(edited["new_recurring_id"].is_string());
    EXPECT_EQ(ops(), 3);
    const Json shown = json({"recurring", "show", edited["new_recurring_id"]});
    EXPECT_EQ(shown["schedule"]["end"], (Json{{"mode", "count"}, {"count", 1}}));

    const std::string first = ledger::occurrenceId(id, start);
    // The original series now holds only the first two operations, so deleting it affects 2 and
    // leaves the one on the new rule.
    EXPECT_EQ(json({"op", "delete", first, "--scope", "series"})["affected"], 2);
    EXPECT_EQ(ops(), 1);
    // "later" is not an accepted scope, and the command fails with exit code 1.
    EXPECT_EQ(runCli(home.path(), {"op", "edit", first, "--scope", "later"}).exitCode, 1);
}

}  // namespace
}  // namespace zorvik
