/*
 * Tests recurring rules against a test database: creating a rule books its due occurrences at
 * once, and later materialisation runs catch up, end counted rules and tolerate broken rules. It
 * also covers how account currency changes convert rule templates, how skipping leaves tombstones,
 * how stopping keeps past operations, and how edits and deletes started from one operation split
 * or rewrite the series. A shared fixture gives a book, a RUB account and helpers for templates
 * and schedules. Time comes from the test clock, so each test advances t.clock between runs to
 * make more occurrences due.
 */
#include "ledger/recurring_rule.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "db/db_test_support.h"
#include "host/sql_value.h"
#include "ledger/account.h"
#include "ledger/currency.h"
#include "ledger/recurrence.h"
#include "ledger/recurring_edit.h"

namespace zorvik::ledger {
namespace {

using db::test::TestDb;

// One day in milliseconds, the unit of every instant here.
constexpr std::int64_t kDay = 86'400'000;

// Unparseable text throws through value() rather than giving a wrong instant.
std::int64_t iso(const char* text) {
    return parseIsoInstant(text).value();
}

// Each test gets a fresh database with one personal book. The account is created in SetUp because
// it needs the seeded currencies first.
struct RecurringFixture : ::testing::Test {
    TestDb t;
    // Initialised before SetUp runs, so SetUp can use it when creating the account.
    std::string bookId = t.addBook("Личная");
    std::string accountId;

    void SetUp() override {
        // Seeds the currency table so that the RUB account and the later USD conversion can refer
        // to existing currencies.
        ensureSeedCurrencies(t.db, db::WriteContext{"d", std::nullopt, 0, "h"});
        accountId = createAccount(t.db, ctx(), {bookId, "Карта", "card", "RUB"}).id;
    }

    // Each call takes the next write context from the test database for the same member, so
    // successive writes get their own context.
    db::WriteContext ctx() { return t.nextCtx(std::string("member-1")); }

    // Builds the minimal template with a positive amount; the stored operation takes its sign from
    // kind, as the tests below show.
    Json templ(std::int64_t amount = 50000, const char* kind = "expense") {
        Json j = Json::object();
        j["kind"] = kind;
        j["amountMinor"] = amount;
        j["accountId"] = accountId;
        j["currency"] = "RUB";
        return j;
    }

    // Without a count the schedule has no end, so the rule keeps producing one occurrence per day
    // up to the clock.
    Json daily(std::int64_t anchor, std::optional<std::int64_t> count = std::nullopt) {
        Json s = Json::object();
        s["kind"] = "daily";
        s["anchor"] = formatIsoInstant(anchor);
        if (count) {
            s["end"] = Json{{"mode", "count"}, {"count", *count}};
        }
        return s;
    }

    // Counts only operations that are not soft-deleted, so skipped or deleted occurrences, which
    // keep their rows, are left out.
    std::int64_t liveOps(const std::string& ruleId) {
        return t.scalarInt(
            "SELECT count(*) FROM \"transaction\" WHERE recurring_source_id = ? AND deleted_at "
            "IS NULL",
            {ruleId});
    }

    // Assumes the rule exists: the tests only call it with ids that were just created.
    RecurringRule rule(const std::string& id) { return *findRecurringRule(t.db, id); }

    // Materialises every due rule of the fixture's book up to the test clock's current time.
    MaterializeResult run() {
        return materializeDueRecurrences(t.db, ctx(), bookId, t.clock.now());
    }
};

// Both rules start a day back, so creation books one operation at the anchor and one at now, each.
// That gives the four operations the account change converts.
TEST_F(RecurringFixture, ACurrencyChangeOfTheAccountConvertsItsRulesWithItsOperations) {
    const std::int64_t anchor = t.clock.now() - kDay;
    const auto big = createPersonalRecurrence(t.db, ctx(), {bookId, templ(72'000), daily(anchor)});
    const auto tiny =
        createPersonalRecurrence(t.db, ctx(), {bookId, templ(40, "income"), daily(anchor)});
    AccountPatch patch;
    patch.currency = "USD";
    patch.conversionRate = "0.011";
    const auto update = updateAccount(t.db, ctx(), accountId, patch);
    EXPECT_EQ(update.convertedOperations, 4);
    const auto bigTempl = Json::parse(rule(big.recurringId).templateText);
    // 72000 × 0.011 = 792 minor units, and the template's currency follows the account.
    EXPECT_EQ(bigTempl["amountMinor"], 792);
    EXPECT_EQ(bigTempl["currency"], "USD");
    // Like an operation, a rule never rounds to nothing.
    EXPECT_EQ(Json::parse(rule(tiny.recurringId).templateText)["amountMinor"], 1);

    t.clock.advance(kDay);
    // One more day makes one new occurrence per rule, at anchor + 2 days, booked at the converted
    // amounts.
    EXPECT_EQ(run().created, 2);
    const auto rows = t.db.all(
        "SELECT amount_minor, currency FROM \"transaction\" WHERE occurred_at = ? ORDER BY "
        "amount_minor",
        {anchor + 2 * kDay});
    ASSERT_EQ(rows.size(), 2u);
    // Rows are ordered by signed amount, so the expense's −792 comes before the income's 1.
    EXPECT_EQ(host::asInt(rows.rows[0][0]), -792);
    EXPECT_EQ(host::asInt(rows.rows[1][0]), 1);
    EXPECT_EQ(host::asText(rows.rows[0][1]), "USD");
}

TEST_F(RecurringFixture, ADailyRuleFarBehindCatchesUpOverSeveralRuns) {
    // The +1 puts anchor + 1000 days just past now, so offsets 0 through 999 are due and the next
    // one is not.
    const std::int64_t anchor = t.clock.now() - 1000 * kDay + 1;  // 1000 occurrences are due
    auto created = createPersonalRecurrence(t.db, ctx(), {bookId, templ(), daily(anchor)});
    // Creation stops after 750 occurrences even though 1000 are due, and leaves the rest for later
    // runs.
    EXPECT_EQ(created.createdCount, 750);
    auto r = rule(created.recurringId);
    // lastRunAt is the last booked occurrence and nextRunAt the first unbooked one, so the next
    // run resumes exactly there.
    EXPECT_EQ(r.lastRunAt, anchor + 749 * kDay);
    EXPECT_EQ(r.nextRunAt, anchor + 750 * kDay);
    EXPECT_TRUE(r.active);

    // The second run books the remaining 250 and leaves the rule active, since the schedule has no
    // end.
    auto second = run();
    EXPECT_EQ(second.created, 250);
    EXPECT_EQ(second.rulesProcessed, 1);
    EXPECT_EQ(second.rulesEnded, 0);
    EXPECT_EQ(rule(created.recurringId).nextRunAt, anchor + 1000 * kDay);
    // Nothing is due until the clock moves, so a repeat run is a no-op.
    EXPECT_EQ(run().created, 0);
    EXPECT_EQ(liveOps(created.recurringId), 1000);

    // Every operation carries its occurrence's id, amount signed by kind.
    auto op = t.db.get("SELECT amount_minor, occurred_at, status FROM \"transaction\" WHERE id = ?",
                       {occurrenceId(created.recurringId, anchor + 999 * kDay)});
    ASSERT_TRUE(op);
    // An expense template of 50000 is stored as −50000.
    EXPECT_EQ(host::asInt(op->at(0)), -50000);
    EXPECT_EQ(host::asInt(op->at(1)), anchor + 999 * kDay);
    EXPECT_EQ(host::asText(op->at(2)), "completed");
    // Run positions are this device's own: the rule has its insert event and nothing more.
    EXPECT_EQ(
        t.scalarInt("SELECT count(*) FROM sync_event WHERE row_id = ?", {created.recurringId}), 1);
}

// A daily count of 3 starting five days back is fully booked at creation.
TEST_F(RecurringFixture, ARuleWithACountEndsWhenItsOccurrencesRunOut) {
    auto created = createPersonalRecurrence(t.db, ctx(),
                                            {bookId, templ(), daily(t.clock.now() - 5 * kDay, 3)});
    EXPECT_EQ(created.createdCount, 3);
    const auto r = rule(created.recurringId);
    EXPECT_FALSE(r.active);
    // Once a rule runs out, nextRunAt is set one millisecond past the last booked occurrence.
    EXPECT_EQ(r.nextRunAt, *r.lastRunAt + 1);
    // Inactive rules are not picked up by a run at all.
    EXPECT_EQ(run().rulesProcessed, 0);
}

TEST_F(RecurringFixture, ASkippedOccurrenceNeverComesBack) {
    const std::int64_t anchor = t.clock.now() + kDay;
    auto created = createPersonalRecurrence(t.db, ctx(), {bookId, templ(), daily(anchor)});
    // The anchor is a day ahead, so nothing is due at creation.
    EXPECT_EQ(created.createdCount, 0);
    // The rule's nextRunAt is its first occurrence, the anchor itself, so the call after it
    // targets the same instant a second time.
    skipRecurrenceOccurrence(t.db, ctx(), created.recurringId, rule(created.recurringId).nextRunAt);
    skipRecurrenceOccurrence(t.db, ctx(), created.recurringId, anchor);  // already a tombstone

    // The clock moves to anchor + 2 days: the skipped anchor is passed over, and anchor + 1 day
    // and anchor + 2 days are booked.
    t.clock.advance(3 * kDay);
    EXPECT_EQ(run().created, 2);  // days 2 and 3
    // A live one skipped afterwards is deleted, and another device starting from scratch
    // brings back neither.
    skipRecurrenceOccurrence(t.db, ctx(), created.recurringId, anchor + kDay);
    // Clearing last_run_at makes the next run start from the anchor, as a device without its own
    // run position would.
    t.db.run("UPDATE recurring_transaction SET last_run_at = NULL WHERE id = ?",
             {created.recurringId});
    EXPECT_EQ(run().created, 0);
    EXPECT_EQ(liveOps(created.recurringId), 1);
    // Three rows in all: the tombstone for the never-booked anchor, the deleted anchor + 1 day,
    // and the one live operation. Skipping keeps ids reserved instead of removing rows.
    EXPECT_EQ(t.scalarInt("SELECT count(*) FROM \"transaction\" WHERE recurring_source_id = ?",
                          {created.recurringId}),
              3);

    // Skipping on an unknown rule throws, unlike stopRecurrence below, which returns false.
    EXPECT_THROW(skipRecurrenceOccurrence(t.db, ctx(), "no-such-rule", anchor),
                 RecurrenceNotFoundError);
}

TEST_F(RecurringFixture, StoppingKeepsWhatWasMade) {
    auto created =
        createPersonalRecurrence(t.db, ctx(), {bookId, templ(), daily(t.clock.now() - 2 * kDay)});
    // Anchor two days back books now − 2 days, now − 1 day and now.
    EXPECT_EQ(created.createdCount, 3);
    // Stopping deactivates and soft-deletes the rule and records one delete sync event.
    EXPECT_TRUE(stopRecurrence(t.db, ctx(), created.recurringId));
    const auto r = rule(created.recurringId);
    EXPECT_FALSE(r.active);
    EXPECT_TRUE(r.deletedAt);
    EXPECT_EQ(t.scalarInt("SELECT count(*) FROM sync_event WHERE row_id = ? AND op = 'delete'",
                          {created.recurringId}),
              1);
    t.clock.advance(5 * kDay);
    // A stopped rule books nothing however far the clock moves, and its existing operations stay
    // live.
    EXPECT_EQ(run().created, 0);
    EXPECT_EQ(liveOps(created.recurringId), 3);
    // Stopping an unknown rule reports false instead of throwing.
    EXPECT_FALSE(stopRecurrence(t.db, ctx(), "no-such-rule"));
}

TEST_F(RecurringFixture, CreationRefusesBadInputAndWritesNothing) {
    // A business book is inserted directly to check that recurring rules are limited to personal
    // books.
    const std::string business = t.db.newId();
    t.db.run(
        "INSERT INTO book (id, name, kind, default_currency, created_at, updated_at, hlc, "
        "device_id) VALUES (?, 'ИП', 'business', 'RUB', 0, 0, 'h', 'd')",
        {business});
    const Json schedule = daily(t.clock.now());
    // Copies the default template and overrides one key, so each case breaks exactly one field.
    auto with = [&](const char* key, Json value) {
        Json j = templ();
        j[key] = std::move(value);
        return j;
    };
    struct Case {
        std::string book;
        Json templ;
        Json schedule;
        std::string message;
    } cases[] = {
        {"missing", templ(), schedule, "createPersonalRecurrence: книга missing не найдена."},
        {business, templ(), schedule,
         "createPersonalRecurrence: повторяющиеся операции доступны только для личных книг "
         "(бизнес использует «Взаиморасчёты»)."},
        {bookId, with("kind", "transfer"), schedule,
         "createPersonalRecurrence: kind должен быть income|expense, получено 'transfer'."},
        {bookId, with("amountMinor", 0), schedule,
         "createPersonalRecurrence: amountMinor должен быть > 0."},
        {bookId, with("amountMinor", -100), schedule,
         "createPersonalRecurrence: amountMinor должен быть > 0."},
        // Below one minor unit: its integer part would book zero.
        {bookId, with("amountMinor", 0.5), schedule,
         "createPersonalRecurrence: amountMinor должен быть > 0."},
        {bookId, with("amountMinor", "100"), schedule,
         "createPersonalRecurrence: amountMinor должен быть > 0."},
        {bookId, with("accountId", ""), schedule, "createPersonalRecurrence: требуется accountId."},
        {bookId, with("currency", nullptr), schedule,
         "createPersonalRecurrence: требуется currency."},
        {bookId, with("currency", "USD"), schedule,
         "Валюта операции USD не совпадает с валютой счёта RUB."},
        {bookId, templ(), Json{{"kind", "daily"}},
         "validateRecurrenceSchedule: требуется корректный anchor (ISO-дата старта серии)."},
    };
    // Every case must throw an Error whose text matches exactly. The error types differ: the
    // currency mismatch message carries no function prefix.
    for (const auto& c : cases) {
        try {
            createPersonalRecurrence(t.db, ctx(), {c.book, c.templ, c.schedule});
            ADD_FAILURE() << "accepted: " << c.message;
        } catch (const Error& e) {
            EXPECT_EQ(e.what(), c.message);
        }
    }
    // No case leaves a rule row behind, so all checks finish before anything is written.
    EXPECT_EQ(t.scalarInt("SELECT count(*) FROM recurring_transaction"), 0);
}

TEST_F(RecurringFixture, TheTemplateIsStoredNormalised) {
    Json in = templ();
    in["amountMinor"] = 1500.75;
    in["description"] = "Подписка";
    auto created = createPersonalRecurrence(t.db, ctx(), {bookId, in, daily(t.clock.now() + kDay)});
    // The fractional amount 1500.75 is stored as 1500, and the absent categoryId and
    // counterpartyId are stored as explicit nulls. Json comparison ignores key order.
    EXPECT_EQ(Json::parse(rule(created.recurringId).templateText),
              Json::parse(R"({"kind":"expense","amountMinor":1500,"accountId":")" + accountId +
                          R"(","currency":"RUB","categoryId":null,"counterpartyId":null,)"
                          R"("description":"Подписка"})"));
}

// All three rules start tomorrow, so creation books nothing and the run after two days does all
// the work.
TEST_F(RecurringFixture, OneFailingRuleDoesNotHoldBackTheOthers) {
    const std::int64_t future = t.clock.now() + kDay;
    auto broken = createPersonalRecurrence(t.db, ctx(), {bookId, templ(), daily(future)});
    auto garbled = createPersonalRecurrence(t.db, ctx(), {bookId, templ(), daily(future)});
    auto sound = createPersonalRecurrence(t.db, ctx(), {bookId, templ(), daily(future)});
    // As another device might have written them: an amount below one unit, a schedule
    // that is not JSON.
    t.db.run(
        "UPDATE recurring_transaction SET template = json_set(template, '$.amountMinor', 0.4) "
        "WHERE id = ?",
        {broken.recurringId});
    t.db.run("UPDATE recurring_transaction SET schedule = '{oops' WHERE id = ?",
             {garbled.recurringId});

    // Two days later, tomorrow and the day after are due, which is two operations for the sound
    // rule.
    t.clock.advance(2 * kDay);
    auto result = run();
    EXPECT_EQ(result.created, 2);
    // Only the sound rule counts as processed; the two broken ones fail on their own without
    // stopping the run.
    EXPECT_EQ(result.rulesProcessed, 1);
    EXPECT_EQ(liveOps(sound.recurringId), 2);
    EXPECT_EQ(liveOps(broken.recurringId), 0);
    // Failing rules stay active, so they are retried on later runs instead of being ended.
    EXPECT_TRUE(rule(broken.recurringId).active);
    EXPECT_TRUE(rule(garbled.recurringId).active);
}

TEST_F(RecurringFixture, AFutureEditKeepsTheDayAMonthlySeriesWasSetUpWith) {
    // Anchored on 31 January without a day: the edit starts at the clamped 28 February,
    // and the new rule must still fall on the 31st where a month has one.
    Json schedule = Json::parse(
        R"({"kind":"monthly","anchor":"2023-01-31T09:00:00.000Z","end":{"mode":"count","count":4}})");
    const std::string id =
        createPersonalRecurrence(t.db, ctx(), {bookId, templ(), schedule}).recurringId;
    RecurrencePatch patch;
    patch.amountMinor = 100;
    const auto result = updatePersonalRecurrenceFromInstance(
        t.db, ctx(), occurrenceId(id, iso("2023-02-28T09:00:00.000Z")), SeriesScope::Future, patch);
    // Editing forward from 28 February covers the last three of the four occurrences: February,
    // March and April.
    EXPECT_EQ(result.affected, 3);
    const Json next = Json::parse(rule(*result.newRecurringId).scheduleText);
    std::vector<std::string> dates;
    for (auto at : occurrences(next)) {
        dates.push_back(formatIsoInstant(at));
    }
    EXPECT_EQ(dates,
              (std::vector<std::string>{"2023-02-28T09:00:00.000Z", "2023-03-31T09:00:00.000Z",
                                        "2023-04-30T09:00:00.000Z"}));
}

// ---- series edits from an operation

struct SeriesEditFixture : RecurringFixture {
    // Id of the rule created in SetUp; each test edits or deletes its operations.
    std::string ruleId;
    std::int64_t anchor = 0;

    // Anchor ten days back with count 3, so all three occurrences are already booked when a test
    // starts.
    void SetUp() override {
        RecurringFixture::SetUp();
        anchor = t.clock.now() - 10 * kDay;
        ruleId =
            createPersonalRecurrence(t.db, ctx(), {bookId, templ(), daily(anchor, 3)}).recurringId;
    }

    // Operation ids are recomputed from the rule and instant, which works because occurrence ids
    // are name-based.
    std::string opAt(int index) { return occurrenceId(ruleId, anchor + index * kDay); }
};

// Editing forward from the third of three leaves the old rule with two and moves one occurrence to
// a new rule.
TEST_F(SeriesEditFixture, AFutureEditAtTheLastOfACountLeavesANewRuleWithOneOccurrence) {
    RecurrencePatch patch;
    patch.amountMinor = 70000;
    auto result =
        updatePersonalRecurrenceFromInstance(t.db, ctx(), opAt(2), SeriesScope::Future, patch);
    EXPECT_EQ(result.affected, 1);
    ASSERT_TRUE(result.newRecurringId);

    const Json oldSchedule = Json::parse(rule(ruleId).scheduleText);
    EXPECT_EQ(oldSchedule["end"]["mode"], "until");
    // The old rule now ends one millisecond before the edited occurrence, so its occurrences stop
    // just short of it.
    EXPECT_EQ(oldSchedule["end"]["until"], formatIsoInstant(anchor + 2 * kDay - 1));
    EXPECT_EQ(liveOps(ruleId), 2);

    const Json newSchedule = Json::parse(rule(*result.newRecurringId).scheduleText);
    // The remaining count is carried over, here 3 − 2 = 1, instead of the new rule running without
    // end.
    EXPECT_EQ(newSchedule["end"], (Json{{"mode", "count"}, {"count", 1}}));
    EXPECT_EQ(occurrences(newSchedule), (std::vector<std::int64_t>{anchor + 2 * kDay}));
    auto remade = t.db.get(
        "SELECT amount_minor FROM \"transaction\" WHERE recurring_source_id = ? "
        "AND deleted_at IS NULL",
        {*result.newRecurringId});
    ASSERT_TRUE(remade);
    EXPECT_EQ(host::asInt(remade->at(0)), -70000);
}

// Editing forward from the first occurrence moves the whole series to the new rule, and the old
// rule is soft-deleted.
TEST_F(SeriesEditFixture, AFutureEditFromTheFirstStopsTheOldRule) {
    RecurrencePatch patch;
    patch.description = std::optional<std::string>("Аренда");
    auto result =
        updatePersonalRecurrenceFromInstance(t.db, ctx(), opAt(0), SeriesScope::Future, patch);
    EXPECT_EQ(result.affected, 3);
    EXPECT_TRUE(rule(ruleId).deletedAt);
    EXPECT_EQ(liveOps(*result.newRecurringId), 3);
}

// A series edit rewrites every booked operation and the template.
TEST_F(SeriesEditFixture, SeriesAndSingleEdits) {
    RecurrencePatch patch;
    patch.kind = "income";
    EXPECT_EQ(updatePersonalRecurrenceFromInstance(t.db, ctx(), opAt(1), SeriesScope::Series, patch)
                  .affected,
              3);
    // Turning the kind to income flips each −50000 to +50000, and 3 × 50000 = 150000.
    EXPECT_EQ(
        t.scalarInt("SELECT sum(amount_minor) FROM \"transaction\" WHERE recurring_source_id = ?",
                    {ruleId}),
        150000);
    EXPECT_EQ(Json::parse(rule(ruleId).templateText)["kind"], "income");

    RecurrencePatch single;
    single.amountMinor = 1;
    // A single edit touches only the chosen operation and leaves the template alone.
    EXPECT_EQ(
        updatePersonalRecurrenceFromInstance(t.db, ctx(), opAt(1), SeriesScope::Single, single)
            .affected,
        1);
    EXPECT_EQ(t.scalarInt("SELECT amount_minor FROM \"transaction\" WHERE id = ?", {opAt(1)}), 1);

    RecurrencePatch zero;
    zero.amountMinor = 0;
    // A zero amount is refused for series edits with the validation error type.
    EXPECT_THROW(
        updatePersonalRecurrenceFromInstance(t.db, ctx(), opAt(1), SeriesScope::Series, zero),
        RecurrenceValidationError);
}

TEST_F(SeriesEditFixture, DeletesByScope) {
    EXPECT_EQ(
        deletePersonalRecurrenceFromInstance(t.db, ctx(), opAt(0), SeriesScope::Single).affected,
        1);
    // Deleting an already deleted operation with single scope affects nothing and does not throw.
    EXPECT_EQ(
        deletePersonalRecurrenceFromInstance(t.db, ctx(), opAt(0), SeriesScope::Single).affected,
        0);
    // A future delete from the last occurrence ends the rule with an until bound instead of
    // removing it.
    EXPECT_EQ(
        deletePersonalRecurrenceFromInstance(t.db, ctx(), opAt(2), SeriesScope::Future).affected,
        1);
    EXPECT_EQ(Json::parse(rule(ruleId).scheduleText)["end"]["mode"], "until");
    // Only the middle operation is still live, so the series delete affects one and soft-deletes
    // the rule.
    EXPECT_EQ(
        deletePersonalRecurrenceFromInstance(t.db, ctx(), opAt(1), SeriesScope::Series).affected,
        1);
    EXPECT_TRUE(rule(ruleId).deletedAt);
    // The deleted occurrences keep their ids taken.
    t.db.run("UPDATE recurring_transaction SET deleted_at = NULL, active = 1, last_run_at = NULL");
    // Even with the rule revived and its run position cleared, the deleted occurrences are not
    // booked again.
    EXPECT_EQ(run().created, 0);
}

TEST_F(SeriesEditFixture, TheGuardNamesWhatIsWrong) {
    // An ordinary operation with no recurring source, used to check the not-in-series refusal.
    auto plain = t.db.newId();
    t.db.run(
        "INSERT INTO \"transaction\" (id, book_id, account_id, kind, amount_minor, currency, "
        "occurred_at, created_at, updated_at, hlc, device_id) VALUES (?, ?, ?, 'expense', -1, "
        "'RUB', 0, 0, 0, 'h', 'd')",
        {plain, bookId, accountId});
    // Deleting the first occurrence makes the "already deleted" case available below.
    deletePersonalRecurrenceFromInstance(t.db, ctx(), opAt(0), SeriesScope::Single);
    const std::string fn = "deletePersonalRecurrenceFromInstance: ";
    struct Case {
        std::string id;
        std::string message;
    } cases[] = {
        {"missing", fn + "операция missing не найдена."},
        {opAt(0), fn + "операция уже удалена."},
        {plain, fn + "операция не входит в серию повторов — используйте scope=single."},
    };
    for (const auto& c : cases) {
        try {
            deletePersonalRecurrenceFromInstance(t.db, ctx(), c.id, SeriesScope::Future);
            ADD_FAILURE() << "accepted: " << c.message;
        } catch (const Error& e) {
            EXPECT_EQ(e.what(), c.message);
        }
    }
    // A schedule that no longer parses makes series operations refuse, with a message naming the
    // corruption.
    t.db.run("UPDATE recurring_transaction SET schedule = 'not json' WHERE id = ?", {ruleId});
    try {
        deletePersonalRecurrenceFromInstance(t.db, ctx(), opAt(1), SeriesScope::Series);
        ADD_FAILURE();
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()), fn + "расписание правила повреждено.");
    }
}

TEST_F(SeriesEditFixture, AFutureEditThatFailsHalfWayLeavesTheSeriesAsItWas) {
    // The new rule's insert fails after the old rule's end and the deletes were queued.
    t.db.run(
        "CREATE TRIGGER refuse_rules BEFORE INSERT ON recurring_transaction "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    RecurrencePatch patch;
    patch.amountMinor = 70000;
    EXPECT_ANY_THROW(
        updatePersonalRecurrenceFromInstance(t.db, ctx(), opAt(1), SeriesScope::Future, patch));
    // The trigger refuses the new rule's insert, and everything rolls back: three live operations,
    // the count end unchanged and the old rule not deleted.
    EXPECT_EQ(liveOps(ruleId), 3);
    EXPECT_EQ(Json::parse(rule(ruleId).scheduleText)["end"]["mode"], "count");
    EXPECT_FALSE(rule(ruleId).deletedAt);
}

}  // namespace
}  // namespace zorvik::ledger
