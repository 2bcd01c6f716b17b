/*
 * Tests planned transactions. Plans are closed in parts by links to completed payments, reopen
 * when a payment is deleted, add up to receivables and payables per counterparty, are settled in
 * bulk or one at a time, and are edited after validation in a fixed order. Each refusal is
 * compared by its exact message, often together with proof that no link or sync event was written.
 * `PlanFixture` holds a business book with one RUB account and two counterparties; each `ctx()`
 * advances the test clock by 1000 ms, so every write is stamped later than the one before.
 * `PlannedSeriesFixture` runs in a zone five hours ahead of UTC and tests monthly series: the
 * length limit, month ends, all-or-nothing creation, and scoped edits and deletes.
 */
#include "ledger/planned_payment.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <map>
#include <string>

#include "db/db_test_support.h"
#include "host/sql_value.h"
#include "ledger/account.h"
#include "ledger/counterparty.h"
#include "ledger/currency.h"
#include "ledger/planned_series.h"
#include "ledger/recurrence.h"

namespace zorvik::ledger {
namespace {

using db::test::TestDb;

// All times are in milliseconds.
constexpr std::int64_t kDay = 86'400'000;

struct PlanFixture : ::testing::Test {
    TestDb t;
    std::string bookId;
    std::string accountId;
    std::string clientId;
    std::string supplierId;

    void SetUp() override {
        bookId = t.db.newId();
        // The book is inserted directly with kind 'business' and a RUB default currency.
        t.db.run(
            "INSERT INTO book (id, name, kind, default_currency, created_at, updated_at, hlc, "
            "device_id) VALUES (?, 'ИП', 'business', 'RUB', 0, 0, 'h', 'd')",
            {bookId});
        ensureSeedCurrencies(t.db, db::WriteContext{"d", std::nullopt, 0, "h"});
        accountId = createAccount(t.db, ctx(), {bookId, "Расчётный", "bank", "RUB"}).id;
        clientId = createCounterparty(t.db, ctx(), {bookId, "Ромашка"}).id;
        supplierId = createCounterparty(t.db, ctx(), {bookId, "Арбуз"}).id;
    }

    db::WriteContext ctx() {
        // Advancing the clock before each context gives each write, and `payment()`'s
        // `occurredAt`, a distinct time. The writes are attributed to "member-1".
        t.clock.advance(1000);
        return t.nextCtx(std::string("member-1"));
    }

    Transaction plan(std::int64_t amount, const char* kind = "income",
                     std::optional<std::string> counterparty = std::nullopt,
                     std::int64_t expectedAt = db::test::kT0 + 10 * kDay) {
        NewTransaction in;
        in.bookId = bookId;
        in.accountId = accountId;
        in.kind = kind;
        in.amountMinor = amount;
        // With no counterparty given, the client is used, so every plan from this helper has a
        // counterparty.
        in.counterpartyId = counterparty.value_or(clientId);
        in.expectedAt = expectedAt;
        return createPlannedTransaction(t.db, ctx(), in);
    }

    Transaction payment(std::int64_t amount, const char* kind = "income") {
        NewTransaction in;
        in.bookId = bookId;
        in.accountId = accountId;
        in.kind = kind;
        in.amountMinor = amount;
        in.occurredAt = t.clock.now();
        return createTransaction(t.db, ctx(), in);
    }

    PlanLink close(const Transaction& p, const Transaction& paid, std::int64_t amount) {
        return closePlannedTransaction(t.db, ctx(), {bookId, p.id, paid.id, amount});
    }

    // Returns the message of a thrown `Error`, or "accepted" when the call succeeds. Any other
    // exception type propagates and fails the test.
    std::string refusal(const std::function<void()>& f) {
        try {
            f();
        } catch (const Error& e) {
            return e.what();
        }
        return "accepted";
    }

    std::int64_t count(const char* table) {
        return t.scalarInt(std::string("SELECT count(*) FROM ") + table);
    }
};

TEST_F(PlanFixture, APlanClosesInPartsAndReopensWhenAPaymentIsDeleted) {
    const auto p = plan(1'000'000);
    // A plan's `occurredAt` is set to its `expectedAt`.
    EXPECT_EQ(p.occurredAt, *p.expectedAt);
    const auto first = payment(400'000);
    const auto second = payment(600'000);
    close(p, first, 400'000);
    close(p, second, 600'000);
    EXPECT_EQ(getPlannedClosedAmount(t.db, p.id), 1'000'000);
    // Even when fully closed by 400'000 + 600'000, the plan keeps the "planned" status.
    EXPECT_EQ(getTransaction(t.db, p.id)->status, "planned");
    EXPECT_TRUE(getReceivablesByCounterparty(t.db, bookId).empty());
    // The plan's amount never enters the balance: only the two payments do.
    EXPECT_EQ(getAccountBalance(t.db, accountId), 1'000'000);

    const auto third = payment(100);
    EXPECT_EQ(refusal([&] { close(p, third, 1); }),
              "closePlannedTransaction: сумма 1 превышает остаток плана 0.");

    // Deleting a payment removes its part from the closed amount: 1'000'000 - 600'000 leaves
    // 400'000 closed and 600'000 receivable from the client.
    softDeleteTransaction(t.db, ctx(), second.id);
    EXPECT_EQ(getPlannedClosedAmount(t.db, p.id), 400'000);
    const auto receivables = getReceivablesByCounterparty(t.db, bookId);
    ASSERT_EQ(receivables.size(), 1u);
    EXPECT_EQ(receivables[0].receivablesMinor, 600'000);
    EXPECT_EQ(listPlanLinks(t.db, bookId).size(), 1u);
    close(p, third, 100);
    // 1'000'000 - 400'000 - 100 = 599'900 remains.
    EXPECT_EQ(listPlanProgress(t.db, bookId)[0].remainingMinor, 599'900);
}

TEST_F(PlanFixture, ClosingRefusesBadInputInOrderAndWritesNothing) {
    const auto p = plan(10'000);
    const auto paid = payment(10'000);
    const auto completed = payment(5);
    // Snapshot used to prove that none of the refused calls wrote a sync event.
    const auto events = count("sync_event");
    struct Case {
        ClosePlanInput in;
        // The cases are ordered so that each one trips the next check. For example, the first has
        // both a missing plan and amount 0 and reports the amount, so the amount is checked first.
        // A plan from another book reads as not found. The plan itself cannot act as the actual
        // operation. 10'001 exceeds the open 10'000.
        std::string message;
    } cases[] = {
        {{bookId, "missing", paid.id, 0}, "closePlannedTransaction: amount_minor должен быть > 0."},
        {{bookId, "missing", paid.id, 1}, "Plan-транзакция missing не найдена."},
        {{"other-book", p.id, paid.id, 1}, "Plan-транзакция " + p.id + " не найдена."},
        {{bookId, completed.id, paid.id, 1},
         "closePlannedTransaction: исходная транзакция не plan."},
        {{bookId, p.id, "nothing", 1},
         "closePlannedTransaction: фактическая операция nothing не найдена."},
        {{bookId, p.id, p.id, 1},
         "closePlannedTransaction: фактическая операция " + p.id + " не найдена."},
        {{bookId, p.id, paid.id, 10'001},
         "closePlannedTransaction: сумма 10001 превышает остаток плана 10000."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(refusal([&] { closePlannedTransaction(t.db, ctx(), c.in); }), c.message);
    }
    EXPECT_EQ(count("planned_transaction_link"), 0);
    EXPECT_EQ(count("sync_event"), events);
}

TEST_F(PlanFixture, APaymentClosesOnlyAPlanOfItsKindAndCurrencyAndAtMostWhatItPaid) {
    const auto p = plan(6'000);
    const auto other = plan(2'500);
    const std::string dollars = createAccount(t.db, ctx(), {bookId, "Валютный", "bank", "USD"}).id;
    NewTransaction usd;
    usd.bookId = bookId;
    usd.accountId = dollars;
    usd.kind = "income";
    usd.amountMinor = 9'000;
    usd.occurredAt = t.clock.now();
    const auto inDollars = createTransaction(t.db, ctx(), usd);
    const auto spent = payment(9'000, "expense");
    const auto small = payment(1'000);
    const std::string fn = "closePlannedTransaction: ";
    // The checks shown are kind, then currency, then the unlinked part of the payment. Here 6'000
    // is more than the payment's 1'000.
    EXPECT_EQ(refusal([&] { close(p, spent, 1'000); }),
              fn + "операция " + spent.id + " вида 'expense' не закрывает план вида 'income'.");
    EXPECT_EQ(refusal([&] { close(p, inDollars, 1'000); }),
              fn + "валюта операции USD не совпадает с валютой плана RUB.");
    EXPECT_EQ(refusal([&] { close(p, small, 6'000); }),
              fn + "сумма 6000 превышает непривязанную часть операции 1000.");
    EXPECT_EQ(count("planned_transaction_link"), 0);

    // One payment split over two plans: together they close no more than it paid.
    close(p, small, 700);
    EXPECT_EQ(refusal([&] { close(other, small, 400); }),
              fn + "сумма 400 превышает непривязанную часть операции 300.");
    close(other, small, 300);
    EXPECT_EQ(getPlannedClosedAmount(t.db, p.id) + getPlannedClosedAmount(t.db, other.id), 1'000);
}

TEST_F(PlanFixture, LinksCarryTheirInsertEvent) {
    const auto p = plan(10'000);
    const auto link = close(p, payment(10'000), 2'500);
    auto ev = t.db.get("SELECT op, payload, book_id FROM sync_event WHERE row_id = ?", {link.id});
    ASSERT_TRUE(ev);
    EXPECT_EQ(host::asText(ev->at(0)), "insert");
    EXPECT_EQ(host::asText(ev->at(2)), bookId);
    Json payload = Json::parse(host::asText(ev->at(1)));
    std::vector<std::string> keys;
    for (const auto& item : payload.items()) {
        keys.push_back(item.key());
    }
    // Comparing vectors also fixes the order in which `payload.items()` yields the keys.
    EXPECT_EQ(keys,
              (std::vector<std::string>{"planned_transaction_id", "actual_transaction_id",
                                        "amount_minor", "created_at", "updated_at", "deleted_at",
                                        "hlc", "device_id", "actor_member_id"}));
}

TEST_F(PlanFixture, UpdateChecksInOrderThenWritesThroughTheOperation) {
    const auto p = plan(10'000);
    close(p, payment(4'000), 4'000);
    const auto completed = payment(5);
    auto deleted = plan(1);
    softDeleteTransaction(t.db, ctx(), deleted.id);
    // Builds a `PlannedPatch` by applying a setter, so that each case in the table below fits on
    // one line.
    auto with = [](auto set) {
        PlannedPatch patch;
        set(patch);
        return patch;
    };
    const std::string fn = "updatePlannedTransaction: ";
    struct Case {
        std::string id;
        PlannedPatch patch;
        std::string message;
    } cases[] = {
        {"missing", {}, fn + "транзакция missing не найдена."},
        {deleted.id, {}, fn + "plan-транзакция уже удалена."},
        {completed.id, {}, fn + "статус 'completed', редактировать можно только 'planned'."},
        {p.id, with([](PlannedPatch& x) {
             x.kind = "transfer";
             x.amountMinor = 0;
         }),
         fn + "kind должен быть income|expense, получено 'transfer'."},
        {p.id, with([](PlannedPatch& x) { x.amountMinor = -5; }),
         fn + "amount_minor должен быть > 0."},
        {p.id, with([](PlannedPatch& x) { x.amountMinor = 3'999; }),
         fn + "сумма 3999 меньше уже закрытой части 4000."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(refusal([&] { updatePlannedTransaction(t.db, ctx(), c.id, c.patch); }),
                  c.message);
    }

    PlannedPatch patch;
    patch.kind = "expense";
    patch.expectedAt = db::test::kT0 + 30 * kDay;
    const auto updated = updatePlannedTransaction(t.db, ctx(), p.id, patch);
    // Switching the kind to expense makes the returned amount negative. Moving `expectedAt` also
    // moves `occurredAt`.
    EXPECT_EQ(updated.amountMinor, -10'000);
    EXPECT_EQ(updated.expectedAt, db::test::kT0 + 30 * kDay);
    EXPECT_EQ(updated.occurredAt, db::test::kT0 + 30 * kDay);
    EXPECT_EQ(updated.status, "planned");
}

TEST_F(PlanFixture, ReceivablesCountWhatIsStillOpenPerCounterparty) {
    // The client's open income of 10'000 is a receivable and its open expense of 3'000 a payable.
    // The supplier's fully closed 700 drops out, leaving 500 payable. The plan without a
    // counterparty produces no entry.
    plan(10'000, "income", clientId);
    plan(3'000, "expense", clientId);
    const auto closed = plan(700, "expense", supplierId);
    close(closed, payment(700, "expense"), 700);
    plan(500, "expense", supplierId);
    NewTransaction nobody;
    nobody.bookId = bookId;
    nobody.accountId = accountId;
    nobody.kind = "income";
    nobody.amountMinor = 999;
    nobody.expectedAt = db::test::kT0;
    createPlannedTransaction(t.db, ctx(), nobody);

    std::map<std::string, std::pair<std::int64_t, std::int64_t>> got;
    for (const auto& r : getReceivablesByCounterparty(t.db, bookId)) {
        got[r.counterpartyId] = {r.receivablesMinor, r.payablesMinor};
    }
    EXPECT_EQ(got, (std::map<std::string, std::pair<std::int64_t, std::int64_t>>{
                       {clientId, {10'000, 3'000}}, {supplierId, {0, 500}}}));

    PlannedFilter filter;
    filter.kind = "expense";
    filter.toAt = db::test::kT0 + 10 * kDay;
    // All plans default to kT0 + 10 days, so a `toAt` equal to that instant includes them. The
    // three are the client's 3'000, the closed 700 and the open 500, which shows that a fully
    // closed plan is still listed.
    EXPECT_EQ(listPlannedTransactions(t.db, bookId, filter).size(), 3u);
    filter.counterpartyId = supplierId;
    EXPECT_EQ(listPlannedTransactions(t.db, bookId, filter).size(), 2u);
    // No expense plan is due by kT0; the only plan at kT0 is an income.
    filter.toAt = db::test::kT0;
    EXPECT_TRUE(listPlannedTransactions(t.db, bookId, filter).empty());
}

TEST_F(PlanFixture, CloseAllSettlesEveryOpenPlanOfTheCounterparty) {
    const auto partly = plan(10'000, "income", clientId, db::test::kT0 + 2 * kDay);
    close(partly, payment(4'000), 4'000);
    plan(3'000, "expense", clientId, db::test::kT0 + kDay);
    const auto done = plan(100, "income", clientId);
    close(done, payment(100), 100);
    plan(555, "income", supplierId);

    const auto result = closeAllPlannedForCounterparty(t.db, ctx(), bookId, clientId);
    EXPECT_EQ(result.closedCount, 2);
    // Only open remainders are settled: 10'000 - 4'000 = 6'000 income and 3'000 expense. The
    // already closed 100 is not counted, and the supplier's 555 stays open.
    EXPECT_EQ(result.totalIncomeMinor, 6'000);
    EXPECT_EQ(result.totalExpenseMinor, 3'000);
    for (const auto& p : listPlanProgress(t.db, bookId)) {
        EXPECT_EQ(p.remainingMinor, p.plan.counterpartyId == supplierId ? 555 : 0);
    }
    // `payment()` sets no counterparty, so the only completed rows for the client are the two
    // created by the bulk close.
    auto made = t.db.all(
        "SELECT amount_minor, occurred_at FROM \"transaction\" WHERE status = "
        "'completed' AND counterparty_id = ? ORDER BY amount_minor",
        {clientId});
    ASSERT_EQ(made.rows.size(), 2u);
    EXPECT_EQ(host::asInt(made.rows[0][0]), -3'000);
    EXPECT_EQ(host::asInt(made.rows[1][0]), 6'000);
    // Both rows are dated at the clock time of the bulk close's context.
    EXPECT_EQ(host::asInt(made.rows[0][1]), t.clock.now());
    EXPECT_EQ(closeAllPlannedForCounterparty(t.db, ctx(), bookId, clientId).closedCount, 0);
}

TEST_F(PlanFixture, CloseAllThatFailsHalfWayWritesNothing) {
    plan(1'000, "income", clientId, db::test::kT0 + kDay);
    const auto second = plan(2'000, "income", clientId, db::test::kT0 + 2 * kDay);
    // The trigger aborts the link insert for one of the two plans; the checks below show that
    // nothing written for the other plan survives either.
    t.db.run(
        "CREATE TRIGGER refuse_link BEFORE INSERT ON planned_transaction_link WHEN "
        "NEW.planned_transaction_id = '" +
        second.id + "' BEGIN SELECT RAISE(ABORT, 'refused'); END");
    const auto events = count("sync_event");
    EXPECT_ANY_THROW(closeAllPlannedForCounterparty(t.db, ctx(), bookId, clientId));
    EXPECT_EQ(count("planned_transaction_link"), 0);
    EXPECT_EQ(t.scalarInt("SELECT count(*) FROM \"transaction\" WHERE status = 'completed'"), 0);
    EXPECT_EQ(count("sync_event"), events);
}

TEST_F(PlanFixture, CloseOne) {
    const auto open = plan(2'500);
    const auto done = plan(100);
    close(done, payment(100), 100);
    // A missing plan and an already closed plan both return 0 rather than throwing; only a book
    // mismatch throws.
    EXPECT_EQ(closeOnePlanned(t.db, ctx(), bookId, "missing"), 0);
    EXPECT_EQ(closeOnePlanned(t.db, ctx(), bookId, done.id), 0);
    EXPECT_EQ(refusal([&] { closeOnePlanned(t.db, ctx(), "other", open.id); }),
              "closeOnePlanned: план принадлежит другой книге.");
    EXPECT_EQ(closeOnePlanned(t.db, ctx(), bookId, open.id), 2'500);
    EXPECT_EQ(closeOnePlanned(t.db, ctx(), bookId, open.id), 0);
    // The account balance is the 100 payment plus the 2'500 the close recorded.
    EXPECT_EQ(getAccountBalance(t.db, accountId), 2'600);
}

// ---- planned series

class LocalZone {
  public:
    // Saves any previous TZ before replacing it, and calls `tzset` so local-time functions pick up
    // the change.
    explicit LocalZone(const char* tz) {
        if (const char* old = std::getenv("TZ")) {
            old_ = old;
        }
        ::setenv("TZ", tz, 1);
        ::tzset();
    }
    // Restores the saved TZ, or removes it if there was none, so the zone change does not outlive
    // the fixture.
    ~LocalZone() {
        if (old_) {
            ::setenv("TZ", old_->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }

  private:
    std::optional<std::string> old_;
};

struct PlannedSeriesFixture : PlanFixture {
    // In POSIX TZ syntax, "XYZ-5" is five hours east of UTC, matching the +05:00 offsets of the
    // series starts below.
    LocalZone zone{"XYZ-5"};

    // Builds a monthly rent-like expense of 15'000 to the supplier, from the parsed start instant
    // to the end of the local month `untilMonth`.
    NewPlannedSeries series(const char* start, const char* untilMonth) {
        NewPlannedSeries in;
        in.bookId = bookId;
        in.base.kind = "expense";
        in.base.amountMinor = 15'000;
        in.base.accountId = accountId;
        in.base.counterpartyId = supplierId;
        in.base.description = "Аренда";
        in.base.expectedAt = *parseIsoInstant(start);
        in.until = *localMonthEnd(untilMonth);
        return in;
    }
};

TEST_F(PlannedSeriesFixture, ThirtySixMonthsAreCreatedThirtySevenRefused) {
    // March 2026 through March 2029 is 37 monthly dates, one more than the limit of 36.
    EXPECT_EQ(refusal([&] {
                  createPlannedRecurrence(t.db, ctx(),
                                          series("2026-03-15T10:00:00+05:00", "2029-03"));
              }),
              "createPlannedRecurrence: длина серии 37 превышает лимит 36.");
    EXPECT_EQ(count("recurring_transaction"), 0);

    const auto events = count("sync_event");
    const auto created =
        createPlannedRecurrence(t.db, ctx(), series("2026-03-15T10:00:00+05:00", "2029-02"));
    EXPECT_EQ(created.plans.size(), 36u);
    // Through February 2029 gives 36 plans and 37 events, one more than the number of plans.
    EXPECT_EQ(count("sync_event") - events, 37);
    auto rule = *findRecurringRule(t.db, created.recurringId);
    EXPECT_FALSE(rule.active);
    EXPECT_EQ(rule.nextRunAt, *localMonthEnd("2029-02") + 1);
    EXPECT_EQ(
        Json::parse(rule.scheduleText),
        (Json{{"kind", "monthly"}, {"day_of_month", 15}, {"until", *localMonthEnd("2029-02")}}));
    // 10:00 at +05:00 on the 15th is 05:00 UTC.
    EXPECT_EQ(formatIsoInstant(created.plans.back().occurredAt), "2029-02-15T05:00:00.000Z");
    EXPECT_EQ(listPlannedTransactions(t.db, bookId).size(), 36u);
}

TEST_F(PlannedSeriesFixture, ASeriesFromThe31stKeepsMonthEnds) {
    // Each date comes from the start's day 31: February 2026 clamps to the 28th, March returns to
    // the 31st and April clamps to the 30th. 09:00 at +05:00 is 04:00 UTC.
    const auto created =
        createPlannedRecurrence(t.db, ctx(), series("2026-01-31T09:00:00+05:00", "2026-04"));
    std::vector<std::string> dates;
    for (const auto& p : created.plans) {
        dates.push_back(formatIsoInstant(*p.expectedAt));
    }
    EXPECT_EQ(dates,
              (std::vector<std::string>{"2026-01-31T04:00:00.000Z", "2026-02-28T04:00:00.000Z",
                                        "2026-03-31T04:00:00.000Z", "2026-04-30T04:00:00.000Z"}));
}

TEST_F(PlannedSeriesFixture, SeriesCreationRefusesInOrder) {
    const std::string fn = "createPlannedRecurrence: ";
    auto in = series("2026-03-15T10:00:00+05:00", "2026-06");
    in.base.kind = "transfer";
    in.base.amountMinor = 0;
    EXPECT_EQ(refusal([&] { createPlannedRecurrence(t.db, ctx(), in); }),
              fn + "kind должен быть income|expense, получено 'transfer'.");
    in.base.kind = "income";
    EXPECT_EQ(refusal([&] { createPlannedRecurrence(t.db, ctx(), in); }),
              fn + "amount_minor должен быть > 0.");
    in.base.amountMinor = 1;
    // An `until` just before the start leaves no dates, which is refused after the kind and amount
    // checks.
    in.until = in.base.expectedAt - 1;
    EXPECT_EQ(refusal([&] { createPlannedRecurrence(t.db, ctx(), in); }),
              fn + "until раньше базовой expectedAt — серия пустая.");
}

TEST_F(PlannedSeriesFixture, ASeriesThatFailsHalfWayWritesNothing) {
    auto in = series("2026-03-15T10:00:00+05:00", "2026-12");
    // The fifth date of the series; the trigger below refuses the plan that carries it.
    const std::int64_t fifth = monthlyDates(in.base.expectedAt, in.until)[4];
    t.db.run("CREATE TRIGGER refuse_plan BEFORE INSERT ON \"transaction\" WHEN NEW.expected_at = " +
             std::to_string(fifth) + " BEGIN SELECT RAISE(ABORT, 'refused'); END");
    EXPECT_ANY_THROW(createPlannedRecurrence(t.db, ctx(), in));
    EXPECT_EQ(count("recurring_transaction"), 0);
    EXPECT_EQ(t.scalarInt("SELECT count(*) FROM \"transaction\" WHERE status = 'planned'"), 0);
}

TEST_F(PlannedSeriesFixture, EditsFromAPlanReachTheirScope) {
    const auto created =
        createPlannedRecurrence(t.db, ctx(), series("2026-03-15T10:00:00+05:00", "2026-08"));
    // March through August gives six plans; plans[4] is the July one.
    const auto& plans = created.plans;  // 6 plans
    close(plans[4], payment(9'000, "expense"), 9'000);

    PlannedSeriesPatch cheaper;
    cheaper.amountMinor = 8'000;
    // Assigns an empty `optional<string>`; the later `description IS NULL` check shows this clears
    // the description.
    cheaper.description = std::optional<std::string>();
    // The fifth plan's closed part refuses the whole edit: nothing is written.
    EXPECT_EQ(refusal([&] {
                  updatePlannedFromInstance(t.db, ctx(), plans[2].id, SeriesScope::Future, cheaper);
              }),
              "updatePlannedFromInstance: instance " + plans[4].id +
                  " имеет закрытую часть 9000, новая сумма 8000 меньше — отмените bulk или "
                  "закройте серию по отдельности.");
    // The refused edit left all six plans at -15'000.
    EXPECT_EQ(t.scalarInt("SELECT count(*) FROM \"transaction\" WHERE amount_minor = -15000"), 6);

    cheaper.amountMinor = 9'500;
    // The Future scope from plans[2] covers plans[2] through plans[5], which makes four. 9'500 is
    // above the 9'000 closed on plans[4].
    EXPECT_EQ(updatePlannedFromInstance(t.db, ctx(), plans[2].id, SeriesScope::Future, cheaper), 4);
    EXPECT_EQ(t.scalarInt("SELECT count(*) FROM \"transaction\" WHERE amount_minor = -9500 AND "
                          "description IS NULL AND status = 'planned'"),
              4);
    const Json templ = Json::parse(findRecurringRule(t.db, created.recurringId)->templateText);
    EXPECT_EQ(templ["amountMinor"], 9'500);
    EXPECT_TRUE(templ["description"].is_null());
    // Dates stay.
    EXPECT_EQ(getTransaction(t.db, plans[3].id)->expectedAt, plans[3].expectedAt);

    PlannedSeriesPatch income;
    income.kind = "income";
    EXPECT_EQ(updatePlannedFromInstance(t.db, ctx(), plans[0].id, SeriesScope::Series, income), 6);
    // plans[0] was outside the earlier Future edit, so it keeps 15'000, now positive because the
    // whole series switched to income.
    EXPECT_EQ(getTransaction(t.db, plans[0].id)->amountMinor, 15'000);
    EXPECT_EQ(getTransaction(t.db, plans[5].id)->amountMinor, 9'500);

    // Future from plans[4] deletes plans[4] and plans[5]. Repeating it deletes nothing, and a
    // Single delete removes plans[1]. The Series delete then takes the remaining plans 0, 2 and 3
    // and marks the rule deleted.
    EXPECT_EQ(deletePlannedFromInstance(t.db, ctx(), plans[4].id, SeriesScope::Future), 2);
    EXPECT_EQ(deletePlannedFromInstance(t.db, ctx(), plans[4].id, SeriesScope::Future), 0);
    EXPECT_EQ(deletePlannedFromInstance(t.db, ctx(), plans[1].id, SeriesScope::Single), 1);
    EXPECT_EQ(deletePlannedFromInstance(t.db, ctx(), plans[0].id, SeriesScope::Series), 3);
    EXPECT_TRUE(findRecurringRule(t.db, created.recurringId)->deletedAt);
    EXPECT_TRUE(listPlannedTransactions(t.db, bookId).empty());
}

TEST_F(PlannedSeriesFixture, SeriesScopesNeedASeries) {
    const auto lone = plan(100);
    const auto completed = payment(100);
    PlannedSeriesPatch patch;
    // A plan made outside a series accepts only the Single scope.
    EXPECT_EQ(refusal([&] {
                  updatePlannedFromInstance(t.db, ctx(), lone.id, SeriesScope::Future, patch);
              }),
              "updatePlannedFromInstance: instance не входит в серию — используйте scope=single.");
    EXPECT_EQ(
        refusal([&] { deletePlannedFromInstance(t.db, ctx(), lone.id, SeriesScope::Series); }),
        "deletePlannedFromInstance: instance не входит в серию — используйте scope=single.");
    EXPECT_EQ(
        refusal([&] { deletePlannedFromInstance(t.db, ctx(), completed.id, SeriesScope::Single); }),
        "deletePlannedFromInstance: статус 'completed' — удалять можно только 'planned'.");
    EXPECT_EQ(
        refusal([&] {
            updatePlannedFromInstance(t.db, ctx(), completed.id, SeriesScope::Single, patch);
        }),
        "updatePlannedFromInstance: статус 'completed', редактировать можно только 'planned'.");
    patch.amountMinor = 5;
    // A Single edit of the lone income plan sets its amount to 5 and reports one row changed.
    EXPECT_EQ(updatePlannedFromInstance(t.db, ctx(), lone.id, SeriesScope::Single, patch), 1);
    EXPECT_EQ(getTransaction(t.db, lone.id)->amountMinor, 5);
}

}  // namespace
}  // namespace zorvik::ledger
