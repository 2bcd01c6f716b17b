/*
 * Exercises the single-operation ledger calls against a test database: creating, reading, patching
 * and soft-deleting transactions, the balances they produce, and what each write leaves in
 * sync_event and field_clock. Each fixture instance gets its own TestDb with one book, a rouble
 * account, a dollar account and an expense category, and empties both log tables after that setup.
 * Every write takes a context from ctx(), which advances the test clock first. Results are checked
 * on the returned structs and again by reading rows back with getTransaction, getAccountBalance or
 * plain SQL. The last test runs dedupeTransactionsById on a plain vector, with no database.
 */
#include "ledger/transaction.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "db/db_test_support.h"
#include "host/sql_value.h"
#include "ledger/account.h"
#include "ledger/category.h"
#include "ledger/counterparty.h"
#include "ledger/currency.h"

namespace zorvik::ledger {
namespace {

using db::test::TestDb;

struct TransactionFixture : ::testing::Test {
    TestDb t;
    std::string bookId = t.addBook("Личная");
    std::string rubAccount;
    std::string usdAccount;
    std::string categoryId;

    void SetUp() override {
        // Uses a fixed context instead of ctx(), so seeding does not move the test clock; it runs
        // before the accounts, which name the RUB and USD codes.
        ensureSeedCurrencies(t.db, db::WriteContext{"d", std::nullopt, 0, "h"});
        rubAccount = createAccount(t.db, ctx(), {bookId, "Карта", "card", "RUB"}).id;
        usdAccount = createAccount(t.db, ctx(), {bookId, "Доллары", "cash", "USD"}).id;
        categoryId = createCategory(t.db, ctx(), {bookId, "Кафе", CategoryKind::Expense}).id;
        // Only the operations' own events are looked at below.
        t.db.run("DELETE FROM sync_event");
        t.db.run("DELETE FROM field_clock");
    }

    // Moves the test clock 1000 ahead before taking the next context for member-1, so each write
    // in a test is taken at a later clock time than the one before it.
    db::WriteContext ctx() {
        t.clock.advance(1000);
        return t.nextCtx(std::string("member-1"));
    }

    // Builds an expense of the given minor amount at the fixture's start time, on the rouble
    // account unless another account id is passed; callers change kind, status or currency on the
    // result before creating it.
    NewTransaction expense(std::int64_t amount, const std::string& account = "") {
        NewTransaction in;
        in.bookId = bookId;
        in.accountId = account.empty() ? rubAccount : account;
        in.kind = "expense";
        in.amountMinor = amount;
        in.occurredAt = db::test::kT0;
        return in;
    }

    // Parses the payload of the row's newest event, the one with the highest seq; the row is
    // dereferenced without a check, so at least one event must exist for rowId.
    Json lastPayload(const std::string& rowId) {
        auto row = t.db.get(
            "SELECT payload FROM sync_event WHERE row_id = ? ORDER BY seq DESC LIMIT 1", {rowId});
        return Json::parse(host::asText(row->at(0)));
    }
};

// The stored sign follows kind alone: an expense is negative and an income or adjustment positive,
// whatever sign was typed, so an income typed as -150000 is stored as 150000.
TEST_F(TransactionFixture, SignFollowsKindWhateverTheUserTyped) {
    struct Case {
        const char* kind;
        std::int64_t typed;
        std::int64_t stored;
    } cases[] = {{"expense", 150000, -150000},
                 {"expense", -150000, -150000},
                 {"income", -150000, 150000},
                 {"income", 150000, 150000},
                 {"adjustment", -700, 700}};
    // Each case is checked on the returned struct and again on a fresh read, so the sign is in the
    // stored row and not only in the returned copy; the currency comes from the rouble account, as
    // the input names none.
    for (const auto& c : cases) {
        NewTransaction in = expense(c.typed);
        in.kind = c.kind;
        auto tx = createTransaction(t.db, ctx(), in);
        EXPECT_EQ(tx.amountMinor, c.stored) << c.kind << " " << c.typed;
        EXPECT_EQ(getTransaction(t.db, tx.id)->amountMinor, c.stored);
        EXPECT_EQ(tx.currency, "RUB");
    }
}

// A new row's first event is an insert with seq 1, logged under the row's own book, and
// field_clock gets one entry per payload key.
TEST_F(TransactionFixture, FirstEventHasSeqOneFullPayloadAndOneClockPerKey) {
    NewTransaction in = expense(1500);
    in.description = "Кофе";
    in.categoryId = categoryId;
    auto tx = createTransaction(t.db, ctx(), in);

    auto ev =
        t.db.get("SELECT seq, op, table_name, book_id FROM sync_event WHERE row_id = ?", {tx.id});
    ASSERT_TRUE(ev);
    EXPECT_EQ(host::asInt(ev->at(0)), 1);
    EXPECT_EQ(host::asText(ev->at(1)), "insert");
    EXPECT_EQ(host::asText(ev->at(2)), "transaction");
    EXPECT_EQ(host::asText(ev->at(3)), bookId);

    Json payload = lastPayload(tx.id);
    EXPECT_FALSE(payload.contains("id"));
    EXPECT_FALSE(payload.contains("description_norm"));
    // All 22 columns except id and description_norm: the insert sends the whole row, and the same
    // set must come back from field_clock below.
    const std::set<std::string> expected{"book_id",
                                         "account_id",
                                         "category_id",
                                         "counterparty_id",
                                         "kind",
                                         "amount_minor",
                                         "currency",
                                         "occurred_at",
                                         "description",
                                         "transfer_link_id",
                                         "recurring_source_id",
                                         "import_batch_id",
                                         "is_pending",
                                         "created_at",
                                         "updated_at",
                                         "deleted_at",
                                         "hlc",
                                         "device_id",
                                         "actor_member_id",
                                         "attributes",
                                         "status",
                                         "expected_at"};
    std::set<std::string> keys;
    for (auto it = payload.begin(); it != payload.end(); ++it) {
        keys.insert(it.key());
    }
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(payload["amount_minor"], -1500);

    auto clocks = t.db.all("SELECT field_name FROM field_clock WHERE row_id = ?", {tx.id});
    std::set<std::string> clockKeys;
    for (const auto& r : clocks.rows) {
        clockKeys.insert(host::asText(r[0]));
    }
    EXPECT_EQ(clockKeys, expected);
}

// Each refusal throws TransactionValidationError before anything is written, which the zero row
// count after the five refused creates confirms.
TEST_F(TransactionFixture, PlannedRulesAndRefusals) {
    NewTransaction planned = expense(100);
    planned.status = "planned";
    try {
        createTransaction(t.db, ctx(), planned);
        FAIL();
    } catch (const TransactionValidationError& e) {
        EXPECT_STREQ(e.what(),
                     "createTransaction: plan-транзакция требует expected_at (ADR-0036).");
    }
    planned.kind = "transfer";
    planned.expectedAt = db::test::kT0;
    try {
        createTransaction(t.db, ctx(), planned);
        FAIL();
    } catch (const TransactionValidationError& e) {
        EXPECT_STREQ(e.what(),
                     "createTransaction: plan-транзакция допустима только для "
                     "kind=income|expense, получено 'transfer' (ADR-0036).");
    }
    EXPECT_THROW(createTransaction(t.db, ctx(), expense(0)), TransactionValidationError);

    // A currency other than the account's is refused, here USD on the rouble account.
    NewTransaction otherCurrency = expense(100);
    otherCurrency.currency = "USD";
    EXPECT_THROW(createTransaction(t.db, ctx(), otherCurrency), TransactionValidationError);

    // A category made in a second book cannot be used on an operation of this one.
    std::string otherBook = t.addBook("Другая");
    NewTransaction foreign = expense(100);
    foreign.categoryId =
        createCategory(t.db, ctx(), {otherBook, "Чужая", CategoryKind::Expense}).id;
    EXPECT_THROW(createTransaction(t.db, ctx(), foreign), TransactionValidationError);

    EXPECT_EQ(t.scalarInt("SELECT count(*) FROM \"transaction\""), 0);

    // A completed operation drops a given expected_at.
    NewTransaction done = expense(100);
    done.expectedAt = db::test::kT0;
    EXPECT_FALSE(createTransaction(t.db, ctx(), done).expectedAt);
}

// The planned 9999 expense stays out of the balance: -1000 - 500 = -1500. Patching a to income
// stores +1000, so the balance becomes -1500 + 2000 = 500; soft-deleting b then takes its -500
// off, giving 1000.
TEST_F(TransactionFixture, BalancesFollowCreatesEditsAndDeletes) {
    auto a = createTransaction(t.db, ctx(), expense(1000));
    auto b = createTransaction(t.db, ctx(), expense(500));
    NewTransaction plan = expense(9999);
    plan.status = "planned";
    plan.expectedAt = db::test::kT0;
    createTransaction(t.db, ctx(), plan);
    EXPECT_EQ(getAccountBalance(t.db, rubAccount), -1500);

    TransactionPatch p;
    p.kind = "income";
    updateTransaction(t.db, ctx(), a.id, p);
    EXPECT_EQ(getTransaction(t.db, a.id)->amountMinor, 1000);
    EXPECT_EQ(getAccountBalance(t.db, rubAccount), 500);

    // softDeleteTransaction returns true for a live row and false for an unknown id; a deleted row
    // no longer comes back from getTransaction, and its newest event is a delete.
    EXPECT_TRUE(softDeleteTransaction(t.db, ctx(), b.id));
    EXPECT_EQ(getAccountBalance(t.db, rubAccount), 1000);
    EXPECT_FALSE(getTransaction(t.db, b.id));
    EXPECT_FALSE(softDeleteTransaction(t.db, ctx(), "no-such-id"));
    EXPECT_EQ(host::asText(t.db.get("SELECT op FROM sync_event WHERE row_id = ? ORDER BY seq "
                                    "DESC LIMIT 1",
                                    {b.id})
                               ->at(0)),
              "delete");
}

// An empty patch logs no event. A patch of description and amount logs an update carrying
// description, amount_minor and kind, kind included although the patch leaves it unset.
TEST_F(TransactionFixture, UpdateEventCarriesOnlyTheGivenFields) {
    auto tx = createTransaction(t.db, ctx(), expense(1000));
    const auto eventsBefore = t.scalarInt("SELECT count(*) FROM sync_event");
    updateTransaction(t.db, ctx(), tx.id, TransactionPatch{});
    EXPECT_EQ(t.scalarInt("SELECT count(*) FROM sync_event"), eventsBefore);

    TransactionPatch p;
    p.description = std::optional<std::string>("КОФЕ");
    // A positive 2500 on an expense is stored as -2500, and the lower-cased form of the new
    // description goes to descriptionNorm.
    p.amountMinor = 2500;
    auto updated = updateTransaction(t.db, ctx(), tx.id, p);
    EXPECT_EQ(updated.amountMinor, -2500);
    EXPECT_EQ(updated.descriptionNorm, std::optional<std::string>("кофе"));
    Json payload = lastPayload(tx.id);
    std::set<std::string> keys;
    for (auto it = payload.begin(); it != payload.end(); ++it) {
        keys.insert(it.key());
    }
    EXPECT_EQ(keys, (std::set<std::string>{"description", "kind", "amount_minor"}));
}

// Moving the operation to the dollar account without an amount is refused and the account stays;
// with 110 given, the row takes USD from its new account, stores -110, and the rouble balance
// drops back to 0.
TEST_F(TransactionFixture, MovingToAnAccountOfAnotherCurrencyNeedsAnAmountInIt) {
    auto tx = createTransaction(t.db, ctx(), expense(10000));
    TransactionPatch move;
    move.accountId = usdAccount;
    EXPECT_THROW(updateTransaction(t.db, ctx(), tx.id, move), TransactionValidationError);
    EXPECT_EQ(getTransaction(t.db, tx.id)->accountId, rubAccount);

    move.amountMinor = 110;
    auto moved = updateTransaction(t.db, ctx(), tx.id, move);
    EXPECT_EQ(moved.accountId, usdAccount);
    EXPECT_EQ(moved.currency, "USD");
    EXPECT_EQ(moved.amountMinor, -110);
    EXPECT_EQ(lastPayload(tx.id)["currency"], "USD");
    EXPECT_EQ(getAccountBalance(t.db, usdAccount), -110);
    EXPECT_EQ(getAccountBalance(t.db, rubAccount), 0);
}

// The hook sees a soft delete made with default options and not one made with {false}. It is set
// through a free function and captures seen by reference, so it is reset to nullptr before the
// checks.
TEST_F(TransactionFixture, CrossBookHookRunsUnlessTurnedOff) {
    auto a = createTransaction(t.db, ctx(), expense(100));
    auto b = createTransaction(t.db, ctx(), expense(200));
    std::vector<std::string> seen;
    setCrossBookCascadeHook([&](const db::Db&, const db::WriteContext&, const Transaction& tx) {
        seen.push_back(tx.id);
    });
    softDeleteTransaction(t.db, ctx(), a.id);
    softDeleteTransaction(t.db, ctx(), b.id, {false});
    setCrossBookCascadeHook(nullptr);
    EXPECT_EQ(seen, std::vector<std::string>{a.id});
}

// The first row of each id is kept and order is preserved: a(1), b, a(2), c becomes a(1), b, c.
TEST(DedupeTransactions, KeepsTheFirstOfEveryId) {
    std::vector<Transaction> list(4);
    list[0].id = "a";
    list[0].amountMinor = 1;
    list[1].id = "b";
    list[2].id = "a";
    list[2].amountMinor = 2;
    list[3].id = "c";
    auto out = dedupeTransactionsById(list);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].id, "a");
    EXPECT_EQ(out[0].amountMinor, 1);
    EXPECT_EQ(out[2].id, "c");
}

}  // namespace
}  // namespace zorvik::ledger
