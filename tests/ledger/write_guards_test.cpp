// Rules that guard a write hold when several programs write at once: each is read and
// checked inside the write itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "concurrent_writers.h"
#include "db/db_test_support.h"
#include "host/sql_value.h"
#include "ledger/account.h"
#include "ledger/book.h"
#include "ledger/budget.h"
#include "ledger/category.h"
#include "ledger/counterparty.h"
#include "ledger/currency.h"
#include "ledger/exchange_rate.h"
#include "ledger/planned_payment.h"
#include "ledger/planned_series.h"
#include "ledger/recurrence.h"
#include "ledger/recurring_edit.h"
#include "ledger/recurring_rule.h"
#include "ledger/transaction.h"
#include "ledger/transfer.h"

namespace zorvik::ledger {
namespace {

using db::test::TestDb;
using db::test::writeTogether;

// Milliseconds in a day: 24 × 60 × 60 × 1000 = 86,400,000. It is the unit for the offsets from kT0
// and from the test clock below.
constexpr std::int64_t kDay = 86'400'000;
// Each race runs this many rounds, each on freshly made rows, because a single run may interleave
// the writers in only one order.
constexpr int kRounds = 3;

// Fixture owning one test database; each test builds its books, accounts and categories through
// the helpers below.
struct WriteGuards : ::testing::Test {
    TestDb t;

    void SetUp() override {
        // Seeds the currencies before any test body runs; the accounts below are opened in RUB and
        // USD.
        ensureSeedCurrencies(t.db, db::WriteContext{"d", std::nullopt, 0, "h"});
    }

    // Moves the test clock forward by 1000 each time a write context is taken, so the clock
    // differs between any two contexts handed out.
    db::WriteContext ctx() {
        t.clock.advance(1000);
        return t.nextCtx(std::string("member-1"));
    }

    // Inserts the book row with plain SQL instead of a ledger call. The id doubles as the name,
    // the default currency is RUB, and the timestamp and sync columns are fixed placeholders.
    std::string book(const char* kind) {
        const std::string id = t.db.newId();
        t.db.run(
            "INSERT INTO book (id, name, kind, default_currency, created_at, updated_at, hlc, "
            "device_id) VALUES (?, ?, ?, 'RUB', 0, 0, 'h', 'd')",
            {id, id, std::string(kind)});
        return id;
    }

    // Opens a RUB card account through the ledger, with an optional starting balance in minor
    // units, and returns its id.
    std::string account(const std::string& bookId, std::int64_t initial = 0) {
        NewAccount in{bookId, "Счёт", "card", "RUB"};
        in.initialBalanceMinor = initial;
        return createAccount(t.db, ctx(), in).id;
    }

    std::int64_t count(const std::string& sql, const host::SqlValues& params) {
        return t.scalarInt(sql, params);
    }

    // Counts writers that failed: an empty outcome marks a write that finished, and a non-empty
    // one holds the error text that refused it.
    static std::size_t failures(const std::vector<std::string>& outcomes) {
        return static_cast<std::size_t>(std::count_if(outcomes.begin(), outcomes.end(),
                                                      [](const auto& o) { return !o.empty(); }));
    }
};

// Two closes of the same plan and a close-all for its counterparty race. All three succeed, yet
// the plan is closed for exactly its amount and only one completed operation exists.
TEST_F(WriteGuards, ClosesStartedTogetherNeverCloseMoreThanThePlan) {
    const std::string bookId = book("business");
    const std::string accountId = account(bookId);
    for (int round = 0; round < kRounds; ++round) {
        const std::string cp =
            createCounterparty(t.db, ctx(), {bookId, "Клиент " + std::to_string(round)}).id;
        NewTransaction in;
        in.bookId = bookId;
        in.accountId = accountId;
        // Alternates income and expense across rounds so both kinds are raced; the amount also
        // varies, e.g. round 2 expects 7,342 closed.
        in.kind = round % 2 == 0 ? "income" : "expense";
        in.amountMinor = 7'340 + round;
        in.counterpartyId = cp;
        in.expectedAt = db::test::kT0 + 5 * kDay;
        const Transaction plan = createPlannedTransaction(t.db, ctx(), in);
        // All three racers share this one context, so they differ only in the call they make.
        const auto w = ctx();
        const auto outcomes = writeTogether(
            t, {[&](const db::Db& db) { closeOnePlanned(db, w, bookId, plan.id); },
                [&](const db::Db& db) { closeOnePlanned(db, w, bookId, plan.id); },
                [&](const db::Db& db) { closeAllPlannedForCounterparty(db, w, bookId, cp); }});
        EXPECT_EQ(failures(outcomes), 0u) << outcomes[0] << outcomes[1] << outcomes[2];
        EXPECT_EQ(getPlannedClosedAmount(t.db, plan.id), 7'340 + round);
        EXPECT_EQ(count("SELECT count(*) FROM \"transaction\" WHERE counterparty_id = ? AND "
                        "status = 'completed' AND deleted_at IS NULL",
                        {cp}),
                  1);
    }
}

TEST_F(WriteGuards, TwoWritesThatEachFitCannotBothPassTheAmountBound) {
    // kEach is 2×10^16 and the starting balance is INT64_MAX − 3×10^16. One income lifts it to
    // INT64_MAX − 10^16, while a second would pass INT64_MAX by 10^16, so exactly one writer must
    // get the amount error.
    constexpr std::int64_t kEach = 20'000'000'000'000'000;
    for (int round = 0; round < kRounds; ++round) {
        const std::string bookId = book("personal");
        // Room for one of the two writes, not for both.
        const std::string accountId = account(bookId, INT64_MAX - kEach - kEach / 2);
        const auto w = ctx();
        auto add = [&](const db::Db& db) {
            NewTransaction in;
            in.bookId = bookId;
            in.accountId = accountId;
            in.kind = "income";
            in.amountMinor = kEach;
            in.occurredAt = db::test::kT0;
            createTransaction(db, w, in);
        };
        const auto outcomes = writeTogether(t, {add, add});
        ASSERT_EQ(failures(outcomes), 1u);
        // Picks whichever outcome is non-empty; the assertion above guarantees exactly one is.
        const auto& refused = outcomes[0].empty() ? outcomes[1] : outcomes[0];
        EXPECT_NE(refused.find("Сумма слишком велика"), std::string::npos) << refused;
        // A single row in the fresh book shows the refused write left nothing behind.
        EXPECT_EQ(count("SELECT count(*) FROM \"transaction\" WHERE book_id = ?", {bookId}), 1);
    }
}

// A due-run of a rule and a delete of its whole series race. Whichever lands first, no operation
// of the rule stays live and the rule itself ends deleted.
TEST_F(WriteGuards, ARunAndASeriesDeleteTogetherLeaveNoLiveOperationOfTheRule) {
    const std::string bookId = book("personal");
    const std::string accountId = account(bookId);
    for (int round = 0; round < kRounds; ++round) {
        Json templ = Json::object();
        templ["kind"] = "expense";
        templ["amountMinor"] = 1'250 + round;
        templ["accountId"] = accountId;
        templ["currency"] = "RUB";
        Json schedule = Json::object();
        schedule["kind"] = "daily";
        // A daily rule anchored two days back is due at now − 2 days, now − 1 day and now, which
        // gives the three operations asserted below.
        schedule["anchor"] = formatIsoInstant(t.clock.now() - 2 * kDay);
        const auto created = createPersonalRecurrence(t.db, ctx(), {bookId, templ, schedule});
        ASSERT_EQ(created.createdCount, 3);
        // Any one operation of the rule serves as the instance to delete from; Series scope makes
        // the delete cover the whole rule.
        const std::string member =
            host::asText(t.db.get("SELECT id FROM \"transaction\" WHERE recurring_source_id = ? "
                                  "LIMIT 1",
                                  {created.recurringId})
                             ->at(0));
        t.clock.advance(6 * kDay);  // six more occurrences are due
        const auto w = ctx();
        // Both racers share context w, and the run is asked for everything due at w.now.
        const auto outcomes = writeTogether(
            t, {[&](const db::Db& db) { materializeDueRecurrences(db, w, bookId, w.now); },
                [&](const db::Db& db) {
                    deletePersonalRecurrenceFromInstance(db, w, member, SeriesScope::Series);
                }});
        EXPECT_EQ(failures(outcomes), 0u) << outcomes[0] << outcomes[1];
        EXPECT_EQ(count("SELECT count(*) FROM \"transaction\" WHERE recurring_source_id = ? AND "
                        "deleted_at IS NULL",
                        {created.recurringId}),
                  0);
        EXPECT_EQ(count("SELECT count(*) FROM recurring_transaction WHERE id = ? AND deleted_at "
                        "IS NOT NULL",
                        {created.recurringId}),
                  1);
    }
}

// Two saves of a budget for one new category race with different limits. Both succeed, yet exactly
// one live budget links to the category; which limit wins is not checked.
TEST_F(WriteGuards, TwoSavesOfABudgetForOneCategoryMakeOneBudget) {
    const std::string bookId = book("personal");
    for (int round = 0; round < kRounds; ++round) {
        NewCategory cat;
        cat.bookId = bookId;
        cat.name = "Кафе " + std::to_string(round);
        const std::string categoryId = createCategory(t.db, ctx(), cat).id;
        const auto w = ctx();
        // Builds one writer per limit. The limit is captured by value because the factory's
        // argument is gone before the writer runs, while bookId, categoryId and w outlive the race
        // and are taken by reference.
        auto save = [&](std::int64_t limit) {
            return [&, limit](const db::Db& db) {
                BudgetDraft d;
                d.bookId = bookId;
                d.subject = BudgetSubject::category(categoryId);
                d.limitMinor = limit;
                saveBudget(db, w, d);
            };
        };
        const auto outcomes = writeTogether(t, {save(31'000), save(47'000)});
        EXPECT_EQ(failures(outcomes), 0u) << outcomes[0] << outcomes[1];
        EXPECT_EQ(count("SELECT count(*) FROM budget_category c JOIN budget b ON b.id = "
                        "c.budget_id WHERE c.category_id = ? AND b.deleted_at IS NULL AND "
                        "c.deleted_at IS NULL",
                        {categoryId}),
                  1);
    }
}

// Each archive alone would be allowed, but both together would leave no active book, so exactly
// one must be refused.
TEST_F(WriteGuards, TwoArchivesStartedTogetherLeaveAnActiveBook) {
    for (int round = 0; round < kRounds; ++round) {
        // Archives every book still active from earlier rounds, so the two books created below are
        // the only active ones in this round.
        t.db.run("UPDATE book SET archived_at = 1 WHERE archived_at IS NULL");
        const std::string first = book("personal");
        const std::string second = book("personal");
        const auto w = ctx();
        const auto outcomes =
            writeTogether(t, {[&](const db::Db& db) { archiveBookKeepingCurrent(db, w, first); },
                              [&](const db::Db& db) { archiveBookKeepingCurrent(db, w, second); }});
        EXPECT_EQ(failures(outcomes), 1u) << outcomes[0] << outcomes[1];
        EXPECT_EQ(count("SELECT count(*) FROM book WHERE deleted_at IS NULL AND archived_at IS "
                        "NULL AND id IN (?, ?)",
                        {first, second}),
                  1);
    }
}

// Overflow is checked over a whole batch, for a due-run of a recurring rule and for a planned
// series alike, and a refused batch writes nothing.
TEST_F(WriteGuards, RecurringRunsAndPlannedSeriesObeyTheAmountBound) {
    const std::string personal = book("personal");
    const std::string card = account(personal);
    Json templ = Json::object();
    templ["kind"] = "income";
    templ["amountMinor"] = 3'500'000'000'000'000'000;  // three of them leave the range
    templ["accountId"] = card;
    templ["currency"] = "RUB";
    Json schedule = Json::object();
    schedule["kind"] = "daily";
    schedule["anchor"] = formatIsoInstant(t.clock.now() - 2 * kDay);
    const auto created = createPersonalRecurrence(t.db, ctx(), {personal, templ, schedule});
    // At 3.5×10^18 each, two due incomes make 7×10^18, under INT64_MAX (about 9.22×10^18), but the
    // third makes 1.05×10^19. Creation therefore makes none of the three due occurrences.
    EXPECT_EQ(created.createdCount, 0);
    // A later run does not throw. It lists the rule as skipped with the amount error and leaves
    // lastRunAt unset.
    const auto run = materializeDueRecurrences(t.db, ctx(), personal, t.clock.now());
    EXPECT_EQ(run.created, 0);
    EXPECT_EQ(run.rulesProcessed, 0);
    ASSERT_EQ(run.skipped.size(), 1u);
    EXPECT_EQ(run.skipped[0].ruleId, created.recurringId);
    EXPECT_NE(run.skipped[0].reason.find("Сумма слишком велика"), std::string::npos);
    EXPECT_EQ(count("SELECT count(*) FROM \"transaction\" WHERE book_id = ?", {personal}), 0);
    EXPECT_FALSE(findRecurringRule(t.db, created.recurringId)->lastRunAt);

    const std::string business = book("business");
    const std::string bank = account(business);
    const std::string cp = createCounterparty(t.db, ctx(), {business, "Арендатор"}).id;
    NewPlannedSeries series;
    series.bookId = business;
    series.base.kind = "income";
    series.base.amountMinor = 1'000'000'000'000'000'000;
    series.base.accountId = bank;
    series.base.counterpartyId = cp;
    series.base.expectedAt = db::test::kT0;
    series.until = db::test::kT0 + 300 * kDay;  // ten or eleven months
    // At 10^18 each, nine operations fit under INT64_MAX and the tenth passes it, so a ten- or
    // eleven-operation series is refused whole and leaves neither operations nor a rule.
    EXPECT_THROW(createPlannedRecurrence(t.db, ctx(), series), AmountOverflowError);
    EXPECT_EQ(count("SELECT count(*) FROM \"transaction\" WHERE book_id = ?", {business}), 0);
    EXPECT_EQ(count("SELECT count(*) FROM recurring_transaction WHERE book_id = ?", {business}), 0);
}

// A budget moved onto a category that already has one is refused, both as a single edit and when
// two edits race onto one free category.
TEST_F(WriteGuards, ABudgetMovedOntoATakenTargetIsRefusedAloneAndTogether) {
    const std::string bookId = book("personal");
    auto category = [&](const std::string& name) {
        NewCategory cat;
        cat.bookId = bookId;
        cat.name = name;
        return createCategory(t.db, ctx(), cat).id;
    };
    auto budget = [&](const std::string& categoryId, std::int64_t limit) {
        NewBudget in;
        in.bookId = bookId;
        in.subject = BudgetSubject::category(categoryId);
        in.limitMinor = limit;
        in.currency = "RUB";
        return createBudget(t.db, ctx(), in).id;
    };
    auto budgetsOn = [&](const std::string& categoryId) {
        return count(
            "SELECT count(*) FROM budget_category c JOIN budget b ON b.id = "
            "c.budget_id WHERE c.category_id = ? AND b.deleted_at IS NULL AND "
            "c.deleted_at IS NULL",
            {categoryId});
    };

    const std::string taken = category("Такси");
    const std::string other = category("Книги");
    const std::string first = budget(taken, 12'000);
    const std::string second = budget(other, 8'000);
    BudgetPatch move;
    move.subject = BudgetSubject::category(taken);
    move.limitMinor = 9'900;
    // The refusal names the budget that holds the target, and the moved budget keeps its old
    // subject and limit.
    try {
        updateBudget(t.db, ctx(), second, move);
        ADD_FAILURE() << "a second budget moved onto a taken category";
    } catch (const BudgetTargetTakenError& e) {
        EXPECT_NE(std::string(e.what()).find(first), std::string::npos) << e.what();
    }
    EXPECT_EQ(getBudget(t.db, second).subject, BudgetSubject::category(other));
    EXPECT_EQ(getBudget(t.db, second).limitMinor, 8'000);
    EXPECT_EQ(budgetsOn(taken), 1);

    // Its own target again is no move at all.
    BudgetPatch same;
    same.subject = BudgetSubject::category(taken);
    same.limitMinor = 13'000;
    EXPECT_EQ(updateBudget(t.db, ctx(), first, same).limitMinor, 13'000);

    for (int round = 0; round < kRounds; ++round) {
        const std::string free = category("Спорт " + std::to_string(round));
        const std::string a = budget(category("А " + std::to_string(round)), 1'000);
        const std::string b = budget(category("Б " + std::to_string(round)), 2'000);
        const auto w = ctx();
        // The id is captured by value for the same reason as the limit above: the factory's
        // argument is gone once moveOnto returns.
        auto moveOnto = [&](const std::string& id) {
            return [&, id](const db::Db& db) {
                BudgetPatch p;
                p.subject = BudgetSubject::category(free);
                updateBudget(db, w, id, p);
            };
        };
        const auto outcomes = writeTogether(t, {moveOnto(a), moveOnto(b)});
        // Both budgets start on their own categories, so exactly one of the two moves onto the
        // free one may win.
        EXPECT_EQ(failures(outcomes), 1u) << outcomes[0] << outcomes[1];
        EXPECT_EQ(budgetsOn(free), 1);
    }
}

// The two leg amounts of a transfer, compared as one value against each order the edits may land
// in.
struct LegAmounts {
    std::int64_t source;
    std::int64_t target;
    bool operator==(const LegAmounts&) const = default;
};

// Two partial edits of one transfer race, and the result must match one of the two serial orders
// rather than a mix.
TEST_F(WriteGuards, TwoEditsOfOneTransferLandAsIfOneFollowedTheOther) {
    const std::string bookId = book("personal");
    const std::string rub = account(bookId);
    const std::string rubTarget = account(bookId);
    NewAccount usdIn{bookId, "Доллары", "card", "USD"};
    const std::string usd = createAccount(t.db, ctx(), usdIn).id;
    for (int round = 0; round < kRounds; ++round) {
        NewTransfer in;
        in.bookId = bookId;
        in.sourceAccountId = rub;
        in.targetAccountId = rubTarget;
        in.amountSourceMinor = 100'000;
        in.occurredAt = db::test::kT0;
        const Transfer created = createTransfer(t.db, ctx(), in);
        const std::string linkId = created.link.id;
        const auto w = ctx();
        // One moves the source to the dollar account (with its dollar amount and what
        // arrived), the other lowers the amount on both legs of the rouble transfer.
        const auto outcomes = writeTogether(t, {[&](const db::Db& db) {
                                                    TransferPatch p;
                                                    p.sourceAccountId = usd;
                                                    p.amountSourceMinor = 1'200;
                                                    p.amountTargetMinor = 90'000;
                                                    updateTransfer(db, w, linkId, p);
                                                },
                                                [&](const db::Db& db) {
                                                    TransferPatch p;
                                                    p.amountSourceMinor = 50'000;
                                                    updateTransfer(db, w, linkId, p);
                                                }});
        EXPECT_EQ(failures(outcomes), 0u) << outcomes[0] << outcomes[1];
        const auto after = loadTransfer(t.db, linkId);
        ASSERT_TRUE(after);
        const LegAmounts got{after->source.amountMinor, after->target.amountMinor};
        // Source legs are stored negative. Dollars then amount: 1,200 out and 90,000 in, then the
        // amount edit sets the source to 50,000 and keeps 90,000. Amount then dollars: the later
        // move sets both legs to 1,200 and 90,000.
        const LegAmounts dollarsThenAmount{-50'000, 90'000};
        const LegAmounts amountThenDollars{-1'200, 90'000};
        EXPECT_TRUE(got == dollarsThenAmount || got == amountThenDollars)
            << got.source << " / " << got.target;
        // Only the first edit touches the source account, so in either order it ends on the dollar
        // account in USD.
        EXPECT_EQ(after->source.accountId, usd);
        EXPECT_EQ(after->source.currency, "USD");
    }
}

// A delete and an amount edit of one transfer race; both legs end deleted whichever lands first.
TEST_F(WriteGuards, AnEditOfATransferDeletedMeanwhileIsRefusedAndLeavesItDeleted) {
    const std::string bookId = book("personal");
    const std::string from = account(bookId);
    const std::string to = account(bookId);
    for (int round = 0; round < kRounds; ++round) {
        NewTransfer in;
        in.bookId = bookId;
        in.sourceAccountId = from;
        in.targetAccountId = to;
        in.amountSourceMinor = 4'400 + round;
        in.occurredAt = db::test::kT0;
        const Transfer created = createTransfer(t.db, ctx(), in);
        const std::string linkId = created.link.id;
        const auto w = ctx();
        const auto outcomes =
            writeTogether(t, {[&](const db::Db& db) { deleteTransfer(db, w, linkId); },
                              [&](const db::Db& db) {
                                  TransferPatch p;
                                  p.amountSourceMinor = 9'900;
                                  updateTransfer(db, w, linkId, p);
                              }});
        // One failure is allowed, since the edit is refused when the delete lands first.
        EXPECT_LE(failures(outcomes), 1u) << outcomes[0] << outcomes[1];
        EXPECT_EQ(count("SELECT count(*) FROM \"transaction\" WHERE id IN (?, ?) AND deleted_at "
                        "IS NULL",
                        {created.source.id, created.target.id}),
                  0);
        // An edit that reports success came before the delete: no leg is updated after it
        // was deleted.
        EXPECT_EQ(count("SELECT count(*) FROM sync_event u JOIN sync_event d ON d.row_id = "
                        "u.row_id AND d.op = 'delete' AND d.seq < u.seq WHERE u.op = 'update' "
                        "AND u.row_id IN (?, ?)",
                        {created.source.id, created.target.id}),
                  0);
    }
}

}  // namespace
}  // namespace zorvik::ledger
