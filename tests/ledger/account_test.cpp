/*
 * Tests the ledger's account functions against a real migrated database, with a manual clock so
 * that each write context is later than the one before. The fixture opens the database through a
 * SqlBridge and creates one book in SetUp. It creates accounts through createAccount but inserts
 * operations straight into the "transaction" table, so tests can set status, time and deletion
 * without the ledger's checks. Raw SQL on transaction, sync_event and field_clock then checks
 * stored amounts and logged payloads after balance queries, currency conversion, archiving and
 * reordering. The last tests call pure helpers for credit usage, Russian plural forms, kind groups
 * and the default account on hand-built Account values.
 */
#include "ledger/account.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "db/clock.h"
#include "db/hlc.h"
#include "db/migrations.h"
#include "db/query.h"
#include "db/write_context.h"
#include "host/sql_bridge.h"
#include "ledger/book.h"
#include "ledger/exchange_rate.h"
#include "support/test_support.h"

namespace zorvik::ledger {
namespace {

// Starting time of the manual clock and the default occurred_at of operations; the balance and
// period tests set their cut-offs as offsets from it, so only its relation to those offsets
// matters.
constexpr std::int64_t kT0 = 1'700'000'000'000;
constexpr const char* kDevice = "018bcfe5-6800-7abc-9def-0123456789ab";

// Members are built in declaration order, and the initializers rely on it: dir exists before the
// bridge opens a database under it, the bridge has its migrations before db loads the database
// URL, and clock exists before db and hlc take its time function.
class AccountTest : public ::testing::Test {
  protected:
    test::TempDir dir;
    db::ManualClock clock{kT0};
    std::shared_ptr<host::SqlBridge> bridge = makeBridge(dir.path());
    db::Db db{bridge, bridge->load(db::kDatabaseUrl), clock.fn()};
    db::HybridLogicalClock hlc{kDevice, clock.fn()};
    std::string bookId;

    static std::shared_ptr<host::SqlBridge> makeBridge(const std::filesystem::path& root) {
        auto b = std::make_shared<host::SqlBridge>(root / "database");
        b->registerMigrations(db::kDatabaseUrl, db::zorvikMigrations());
        return b;
    }

    // Every test works inside this one book; bookId stays empty until SetUp runs, so the helpers
    // below only work from a test body.
    void SetUp() override { bookId = createBook(db, ctx(), {"Личная"}).id; }

    // Advancing the clock one tick before each context gives successive writes strictly increasing
    // times, so the timestamps of two calls in one test never tie.
    db::WriteContext ctx() {
        clock.advance(1);
        return db::makeWriteContext(kDevice, std::nullopt, clock.fn(), hlc);
    }

    // Creates an account in the fixture's book through the real createAccount, so validation, name
    // trimming, sort order and the sync event all apply; the defaults give a RUB card with a zero
    // opening balance.
    Account account(const std::string& name, const std::string& kind = "card",
                    std::int64_t initial = 0, const std::string& currency = "RUB") {
        NewAccount input;
        input.bookId = bookId;
        input.name = name;
        input.kind = kind;
        input.currency = currency;
        input.initialBalanceMinor = initial;
        return createAccount(db, ctx(), input);
    }

    // Inserts an operation row directly with SQL rather than through the ledger, so a test can
    // pick its status, time and deletion freely. The sign of amount picks the kind: below zero is
    // expense, zero or above is income. A deleted row gets deleted_at = kT0, and each row takes a
    // fresh hlc value. The chunk test expects exactly one transaction event per converted row,
    // which shows these inserts add no sync_event of their own.
    std::string operation(const Account& a, std::int64_t amount,
                          const std::string& status = "completed", std::int64_t at = kT0,
                          bool deleted = false) {
        const std::string id = db.newId();
        db.run(
            "INSERT INTO \"transaction\" (id, book_id, account_id, kind, amount_minor, currency, "
            "occurred_at, status, created_at, updated_at, deleted_at, hlc, device_id) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            {id, a.bookId, a.id, std::string(amount < 0 ? "expense" : "income"), amount, a.currency,
             at, status, kT0, kT0, deleted ? host::SqlValue(kT0) : host::SqlValue(host::SqlNull{}),
             hlc.next(), std::string(kDevice)});
        return id;
    }

    // Reads column 0 of the first row as an integer; the row is dereferenced without a check, so
    // the query must return a row, as an aggregate such as count(*) does.
    std::int64_t scalar(const std::string& sql, const host::SqlValues& params = {}) {
        return host::asInt(db.get(sql, params)->at(0));
    }
    std::int64_t amountOf(const std::string& id) {
        return scalar("SELECT amount_minor FROM \"transaction\" WHERE id = ?", {id});
    }
    // Counts the events of every book, so tests compare it before and after a call rather than
    // against a fixed number.
    std::int64_t eventCount() { return scalar("SELECT count(*) FROM sync_event"); }
    // Parses the payload of this book's newest event, the one with the highest seq.
    Json lastPayload() {
        auto row = db.get(
            "SELECT payload FROM sync_event WHERE book_id = ? ORDER BY seq DESC "
            "LIMIT 1",
            {bookId});
        return Json::parse(host::asText(row->at(0)));
    }
    // Collects the top-level keys into an ordered set so that a test compares which columns an
    // event carries without depending on their order.
    static std::set<std::string> keysOf(const Json& j) {
        std::set<std::string> out;
        for (const auto& [k, v] : j.items()) {
            out.insert(k);
        }
        return out;
    }
};

TEST_F(AccountTest, CreateNumbersAfterTheLastAndLogsEveryColumnButId) {
    // The name's surrounding spaces are trimmed, and the first account of the book gets sort order
    // 0.
    Account a = account("  Карта ");
    Account b = account("Наличные", "cash");
    EXPECT_EQ(a.name, "Карта");
    EXPECT_EQ(a.sortOrder, 0);
    EXPECT_EQ(b.sortOrder, 1);
    // Aggregate order is bookId, name, kind, currency; sortOrder is set explicitly after
    // construction.
    NewAccount placed{bookId, "Вклад", "savings", "RUB"};
    placed.sortOrder = 10;
    EXPECT_EQ(createAccount(db, ctx(), placed).sortOrder, 10);
    // The next automatic order is one past the largest existing value, not the number of accounts:
    // after 0, 1 and an explicit 10 it is 11, although only four accounts exist before this call.
    EXPECT_EQ(account("Ещё").sortOrder, 11);
    Json payload = lastPayload();
    EXPECT_FALSE(payload.contains("id"));
    // The insert payload carries every column except id, 17 in all, including those left at their
    // defaults: the opening balance is logged as 0 and an unset credit limit as JSON null.
    EXPECT_EQ(payload.size(), 17u);
    EXPECT_EQ(payload["initial_balance_minor"], 0);
    EXPECT_TRUE(payload["credit_limit_minor"].is_null());
}

TEST_F(AccountTest, CreateRefusesBadInputAndWritesNothing) {
    const auto before = eventCount();
    struct Case {
        NewAccount input;
        std::string message;
    };
    NewAccount negativeLimit{bookId, "Кредитка", "credit", "RUB"};
    negativeLimit.creditLimitMinor = -5;
    // Each case breaks exactly one rule: a name that is blank after trimming, an unknown kind, an
    // unknown currency code and a negative credit limit. The expected text is the exception
    // message word for word.
    const std::vector<Case> cases = {
        {{bookId, "  ", "card", "RUB"}, "Введите название счёта"},
        {{bookId, "X", "wallet", "RUB"},
         "Неизвестный вид счёта: wallet (ожидается cash, card, bank, savings, virtual, credit "
         "или investment)"},
        {{bookId, "X", "card", "XYZ"}, "Неизвестная валюта: XYZ"},
        {negativeLimit, "Кредитный лимит должен быть положительным числом, получено: -5"},
    };
    // A call that returns normally is reported through ADD_FAILURE with the expected message, and
    // the loop goes on to the next case.
    for (const auto& c : cases) {
        try {
            createAccount(db, ctx(), c.input);
            ADD_FAILURE() << c.message;
        } catch (const AccountValidationError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
    // Only bookId and name are given, so kind and currency take their defaults; the unknown book
    // is reported by its own exception type, not as a validation error.
    EXPECT_THROW(createAccount(db, ctx(), {"no-book", "X"}), BookNotFoundError);
    // Neither the refused inputs nor the unknown book left an event or an account row behind.
    EXPECT_EQ(eventCount(), before);
    EXPECT_TRUE(listAccounts(db, bookId).empty());
}

TEST_F(AccountTest, BalancesCountCompletedLiveOperationsOnly) {
    // Card: opening 100'000, then completed −2'500 at kT0 and +10'000 at kT0+1'000; the planned
    // and the deleted operations must not count, so the total is 100'000 − 2'500 + 10'000 =
    // 107'500.
    Account card = account("Карта", "card", 100'000);
    Account cash = account("Наличные", "cash", -500);
    operation(card, -2'500, "completed", kT0);
    operation(card, 10'000, "completed", kT0 + 1'000);
    operation(card, -99'999, "planned", kT0);
    operation(card, -77'777, "completed", kT0, /*deleted=*/true);
    operation(cash, 300);
    // Another book's operations never mix in.
    const std::string otherBook = createBook(db, ctx(), {"Другая"}).id;
    Account foreign = createAccount(db, ctx(), {otherBook, "Карта"});
    operation(foreign, -1);

    EXPECT_EQ(getAccountBalance(db, card.id), 107'500);
    // With a cut-off, only operations before it count: at kT0+1'000 the +10'000 drops out, leaving
    // 97'500; at kT0 the −2'500 drops out too, leaving the bare opening balance of 100'000.
    EXPECT_EQ(getAccountBalance(db, card.id, kT0 + 1'000), 97'500);  // strictly before
    EXPECT_EQ(getAccountBalance(db, card.id, kT0), 100'000);
    // Cash opens below zero: −500 + 300 = −200.
    EXPECT_EQ(getAccountBalance(db, cash.id), -200);
    // sumBalancesByAccount sums operations only, without opening balances, and holds only accounts
    // of this book that have counted operations: two entries, card 7'500 and cash 300, with the
    // foreign −1 absent.
    auto sums = sumBalancesByAccount(db, bookId);
    EXPECT_EQ(sums.size(), 2u);
    EXPECT_EQ(sums.at(card.id), 7'500);
    EXPECT_EQ(sums.at(cash.id), 300);
    // accountBalance adds the opening balance to the account's sum, 100'000 + 7'500, and treats an
    // account missing from the map as having a sum of 0.
    EXPECT_EQ(accountBalance(card, sums), 107'500);
    Account empty = account("Пустой");
    EXPECT_EQ(accountBalance(empty, sums), 0);
    // An unknown id throws AccountNotFoundError, whose message names the id.
    EXPECT_THROW(getAccountBalance(db, "missing"), AccountNotFoundError);
    try {
        getAccountBalance(db, "missing");
    } catch (const AccountNotFoundError& e) {
        EXPECT_STREQ(e.what(), "Счёт missing не найден.");
    }
}

TEST_F(AccountTest, CurrencyConversionRewritesAmountsCodesAndEvents) {
    // Opening 123'456 minor units; four operations on this account (small, big, planned, deleted)
    // and one on another account that must stay as it was.
    Account a = account("Карта", "card", 123'456);
    const std::string small = operation(a, -50);
    const std::string big = operation(a, 100'000);
    const std::string planned = operation(a, -20'000, "planned");
    const std::string gone = operation(a, -40'000, "completed", kT0, true);
    Account other = account("Наличные", "cash");
    const std::string untouched = operation(other, -50);

    AccountPatch patch;
    patch.currency = "USD";
    // The rate arrives as text: surrounding spaces are trimmed and a comma is accepted as the
    // decimal separator, so this reads as 0.011.
    patch.conversionRate = " 0,011 ";
    auto result = updateAccount(db, ctx(), a.id, patch);
    // Three rows convert: small, big and the planned one. Status does not matter here, only
    // deletion and the owning account do.
    EXPECT_EQ(result.convertedOperations, 3);
    EXPECT_EQ(result.account.currency, "USD");
    EXPECT_EQ(result.account.initialBalanceMinor, 1'358);  // 1234.56 × 0.011 = 13.58016
    // −50 × 0.011 = −0.55 minor units, which becomes −1 and keeps its sign instead of reaching 0.
    EXPECT_EQ(amountOf(small), -1);                        // never zero
    // 100'000 × 0.011 = 1'100 and −20'000 × 0.011 = −220, both exact.
    EXPECT_EQ(amountOf(big), 1'100);
    EXPECT_EQ(amountOf(planned), -220);
    EXPECT_EQ(amountOf(gone), -40'000);  // deleted rows stay as they were
    EXPECT_EQ(amountOf(untouched), -50);
    // The currency code also moved on all three live rows, not only the amounts.
    EXPECT_EQ(scalar("SELECT count(*) FROM \"transaction\" WHERE account_id = ? AND "
                     "deleted_at IS NULL AND currency = 'USD'",
                     {a.id}),
              3);
    EXPECT_EQ(requireAccount(db, a.id).currency, "USD");

    // Each converted row gets its own transaction event, looked up here by the row's id.
    auto row = db.get(
        "SELECT payload FROM sync_event WHERE table_name = 'transaction' AND row_id = ?", {big});
    ASSERT_TRUE(row);
    Json payload = Json::parse(host::asText(row->at(0)));
    EXPECT_EQ(payload["amount_minor"], 1'100);
    // Only the changed columns amount_minor and currency travel, together with updated_at and the
    // writer's hlc, device_id and actor_member_id.
    EXPECT_EQ(keysOf(payload), (std::set<std::string>{"amount_minor", "currency", "updated_at",
                                                      "hlc", "device_id", "actor_member_id"}));
    // One field_clock row is kept per key of that payload, six in all.
    EXPECT_EQ(scalar("SELECT count(*) FROM field_clock WHERE table_name = 'transaction' AND "
                     "row_id = ?",
                     {big}),
              6);
    // The account's own update event carries the full set of editable columns, not just the
    // changed currency and opening balance.
    auto accountEvent = db.get(
        "SELECT payload FROM sync_event WHERE table_name = 'account' AND row_id = ? AND op = "
        "'update'",
        {a.id});
    EXPECT_EQ(keysOf(Json::parse(host::asText(accountEvent->at(0)))),
              (std::set<std::string>{"name", "kind", "currency", "icon", "color",
                                     "initial_balance_minor", "credit_limit_minor", "sort_order",
                                     "updated_at", "hlc", "device_id", "actor_member_id"}));
}

TEST_F(AccountTest, ConversionOfManyOperationsGoesInChunks) {
    // 450 operations of −100, −200, … up to −45'000; at rate 2 the first becomes −200 and the last
    // −90'000.
    Account a = account("Карта");
    std::vector<std::string> ids;
    for (int i = 0; i < 450; ++i) {
        ids.push_back(operation(a, -(i + 1) * 100));
    }
    AccountPatch patch;
    patch.currency = "EUR";
    patch.conversionRate = "2";
    EXPECT_EQ(updateAccount(db, ctx(), a.id, patch).convertedOperations, 450);
    EXPECT_EQ(amountOf(ids.front()), -200);
    EXPECT_EQ(amountOf(ids.back()), -90'000);
    // One transaction event per converted row, none lost or doubled between chunks.
    EXPECT_EQ(scalar("SELECT count(*) FROM sync_event WHERE table_name = 'transaction'"), 450);
    // Consecutive sequence numbers, no gaps or repeats across the chunks.
    EXPECT_EQ(scalar("SELECT max(seq) - min(seq) + 1 FROM sync_event WHERE book_id = ?", {bookId}),
              scalar("SELECT count(*) FROM sync_event WHERE book_id = ?", {bookId}));
}

TEST_F(AccountTest, AFailedConversionLeavesNothingHalfConverted) {
    // Opening balance 1'000 and 300 operations of −100, so any partial conversion would show
    // either in the account row or in some operation.
    Account a = account("Карта", "card", 1'000);
    std::vector<std::string> ids;
    for (int i = 0; i < 300; ++i) {
        ids.push_back(operation(a, -100));
    }
    const auto before = eventCount();
    // Refused rates write nothing.
    for (const char* rate : {"0", "-2", "abc", "1,2,3"}) {
        // Zero, a negative value, plain text and a string with two commas are all refused with a
        // message that ends with the rate exactly as given.
        AccountPatch patch;
        patch.currency = "USD";
        patch.conversionRate = rate;
        try {
            updateAccount(db, ctx(), a.id, patch);
            ADD_FAILURE() << rate;
        } catch (const AccountValidationError& e) {
            EXPECT_EQ(std::string(e.what()),
                      std::string("Курс конвертации должен быть положительным числом, получено: ") +
                          rate);
        }
    }
    // A write that fails late in the batch (the last chunk) undoes the account row and
    // the chunks before it.
    db.run(
        "CREATE TRIGGER fail_last BEFORE UPDATE OF amount_minor ON \"transaction\" "
        "WHEN OLD.id = '" +
        ids.back() + "' BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    // The SQLite trigger aborts only the update of the last inserted operation, so every earlier
    // row has converted when the failure comes; rate 3 itself is valid.
    AccountPatch patch;
    patch.currency = "USD";
    patch.conversionRate = "3";
    EXPECT_ANY_THROW(updateAccount(db, ctx(), a.id, patch));
    // After the throw the account keeps RUB and 1'000, all 300 rows are still −100 RUB and no
    // event was kept: the account row and the earlier chunks rolled back together.
    EXPECT_EQ(requireAccount(db, a.id).currency, "RUB");
    EXPECT_EQ(requireAccount(db, a.id).initialBalanceMinor, 1'000);
    EXPECT_EQ(scalar("SELECT count(*) FROM \"transaction\" WHERE account_id = ? AND amount_minor "
                     "= -100 AND currency = 'RUB'",
                     {a.id}),
              300);
    EXPECT_EQ(eventCount(), before);
    // An amount that would overflow is refused before anything is written.
    db.run("DROP TRIGGER fail_last");
    // INT64_MAX / 2 × 3 exceeds the 64-bit range. The patch still holds rate 3 and the trigger is
    // gone, so only the overflow check can stop this call.
    operation(a, INT64_MAX / 2);
    EXPECT_THROW(updateAccount(db, ctx(), a.id, patch), AmountOverflowError);
    EXPECT_EQ(requireAccount(db, a.id).currency, "RUB");
    EXPECT_EQ(eventCount(), before);
}

TEST_F(AccountTest, CurrencyChangeWithoutRateKeepsAmountsButMovesTheCode) {
    // Without a rate, the opening 500 and the −50 operation keep their values, and only the
    // currency code changes on the account and its operation.
    Account a = account("Карта", "card", 500);
    const std::string op = operation(a, -50);
    AccountPatch patch;
    patch.currency = "USD";
    auto result = updateAccount(db, ctx(), a.id, patch);
    EXPECT_EQ(result.account.initialBalanceMinor, 500);
    EXPECT_EQ(amountOf(op), -50);
    EXPECT_EQ(
        host::asText(db.get("SELECT currency FROM \"transaction\" WHERE id = ?", {op})->at(0)),
        "USD");
    // The same currency with a rate converts nothing.
    patch.conversionRate = "2";
    // The account is already USD here, so asking for USD again with rate 2 is no currency change
    // and converts 0 rows.
    EXPECT_EQ(updateAccount(db, ctx(), a.id, patch).convertedOperations, 0);
    EXPECT_EQ(amountOf(op), -50);
}

TEST_F(AccountTest, UpdateKeepsAbsentFieldsAndChecksTheLimit) {
    Account a = account("Кредитка", "credit", -1'000);
    // Assigning a std::optional sets a column and assigning an empty one clears it, while a field
    // left untouched keeps its column: name and opening balance survive this patch, and the limit
    // and colour are cleared further down.
    AccountPatch limit;
    limit.creditLimitMinor = std::optional<std::int64_t>(5'000'000);
    limit.color = std::optional<std::string>("wine");
    Account u = updateAccount(db, ctx(), a.id, limit).account;
    EXPECT_EQ(u.creditLimitMinor, 5'000'000);
    EXPECT_EQ(u.name, "Кредитка");
    EXPECT_EQ(u.initialBalanceMinor, -1'000);
    AccountPatch bad;
    // A limit of 0 is refused like a negative one, so only limits above zero pass.
    bad.creditLimitMinor = std::optional<std::int64_t>(0);
    EXPECT_THROW(updateAccount(db, ctx(), a.id, bad), AccountValidationError);
    AccountPatch clear;
    clear.creditLimitMinor = std::optional<std::int64_t>();
    clear.color = std::optional<std::string>();
    u = updateAccount(db, ctx(), a.id, clear).account;
    EXPECT_EQ(u.creditLimitMinor, std::nullopt);
    EXPECT_EQ(u.color, std::nullopt);
    EXPECT_EQ(accountDisplayColor(u), "wine");  // the kind's default
    // The missing-account check applies to updates too, even with a patch that only clears fields.
    EXPECT_THROW(updateAccount(db, ctx(), "missing", clear), AccountNotFoundError);
}

TEST_F(AccountTest, ArchiveAndRestoreAreIdempotentAndKeepBalances) {
    Account a = account("Карта", "card", 1'000);
    operation(a, -300);
    // Archive and unarchive return true only when they change the state; the second call of each
    // is a no-op that returns false.
    EXPECT_TRUE(archiveAccount(db, ctx(), a.id));
    EXPECT_FALSE(archiveAccount(db, ctx(), a.id));
    EXPECT_TRUE(requireAccount(db, a.id).isArchived());
    // Archiving keeps the balance: 1'000 − 300 = 700.
    EXPECT_EQ(getAccountBalance(db, a.id), 700);
    EXPECT_EQ(listAccounts(db, bookId).size(), 1u);  // archived ones are listed
    EXPECT_TRUE(unarchiveAccount(db, ctx(), a.id));
    EXPECT_FALSE(unarchiveAccount(db, ctx(), a.id));
    // Only the two calls that returned true wrote an account update event.
    EXPECT_EQ(scalar("SELECT count(*) FROM sync_event WHERE table_name = 'account' AND op = "
                     "'update'"),
              2);
}

TEST_F(AccountTest, DraggingACardIntoTheCreditGroup) {
    // Created in this order, the accounts get sort orders 0 to 4; the bank account is then
    // archived.
    Account credit = account("Кредитка", "credit");
    Account cash = account("Кошелёк", "cash");
    Account card1 = account("Карта 1", "card");
    Account card2 = account("Карта 2", "card");
    Account old = account("Старый", "bank");
    archiveAccount(db, ctx(), old.id);
    const auto before = listAccounts(db, bookId);

    // card2 is dropped into the credit group in front of the credit account. The result covers
    // only the four active accounts, listed cash, card, credit group by group, with card2 now of
    // kind credit just ahead of the credit account and the sort orders renumbered 0 to 3.
    auto placements = placementsAfterDrop(before, card2.id, "credit", credit.id);
    ASSERT_EQ(placements.size(), 4u);
    EXPECT_EQ(placements[0].id, cash.id);
    EXPECT_EQ(placements[1].id, card1.id);
    EXPECT_EQ(placements[2].id, card2.id);
    EXPECT_EQ(placements[2].kind, "credit");
    EXPECT_EQ(placements[3].id, credit.id);
    for (std::size_t i = 0; i < placements.size(); ++i) {
        EXPECT_EQ(placements[i].sortOrder, static_cast<std::int64_t>(i));
    }
    // Ids of another book are skipped.
    const std::string otherBook = createBook(db, ctx(), {"Другая"}).id;
    Account foreign = createAccount(db, ctx(), {otherBook, "Чужая"});
    // A placement for the other book's account, asking for order 99, is added to the list to be
    // written.
    placements.push_back({foreign.id, "cash", 99});

    ReorderResult r = reorderAccounts(db, ctx(), bookId, placements);
    // All four active accounts changed order: cash 1→0, card1 2→1, card2 3→2, credit 0→3; the
    // foreign entry is not counted.
    EXPECT_EQ(r.written, 4);
    EXPECT_EQ(requireAccount(db, credit.id).sortOrder, 3);
    EXPECT_EQ(requireAccount(db, cash.id).sortOrder, 0);
    // Exactly one account, card2, changed kind, and the banner names it together with the title of
    // its new group.
    ASSERT_EQ(r.kindChanged.size(), 1u);
    EXPECT_EQ(accountMovedBanner(before, r),
              "Счёт «Карта 2» перенесён в группу «Кредитная карта».");
    EXPECT_EQ(requireAccount(db, card2.id).kind, "credit");
    // The foreign account keeps its 0 despite the 99 it asked for, and the archived account,
    // absent from the placements, keeps 4.
    EXPECT_EQ(requireAccount(db, foreign.id).sortOrder, 0);
    EXPECT_EQ(requireAccount(db, old.id).sortOrder, 4);

    // Within a group only the order changes and no banner is due.
    const auto now = listAccounts(db, bookId);
    // An empty last argument drops card1 at the end of its own group.
    ReorderResult within =
        reorderAccounts(db, ctx(), bookId, placementsAfterDrop(now, card1.id, "card", ""));
    EXPECT_TRUE(within.kindChanged.empty());
    EXPECT_EQ(accountMovedBanner(now, within), std::nullopt);
    EXPECT_EQ(within.written, 0);  // card1 was already last of its group
}

TEST(CreditUsage, StatesAndTexts) {
    struct Case {
        std::int64_t balance;
        std::optional<std::int64_t> limit;
        std::int64_t pct;
        CreditState state;
    };
    // pct is the used share of the limit, rounded to a whole percent: −1'005'000 of 1'000'000 is
    // 100.5% and shows 101, −494'999 is 49.4999% and shows 49, and −495'000 is 49.5% and shows 50.
    // A positive balance uses nothing and shows 0.
    for (const auto& c : std::vector<Case>{{-1'500'000, 1'000'000, 150, CreditState::Over},
                                           {-1'000'000, 1'000'000, 100, CreditState::High},
                                           {-1'005'000, 1'000'000, 101, CreditState::Over},
                                           {-810'000, 1'000'000, 81, CreditState::High},
                                           {-800'000, 1'000'000, 80, CreditState::Warn},
                                           {-500'000, 1'000'000, 50, CreditState::Warn},
                                           {-494'999, 1'000'000, 49, CreditState::Ok},
                                           {-495'000, 1'000'000, 50, CreditState::Warn},
                                           {250'000, 1'000'000, 0, CreditState::Ok},
                                           {INT64_MIN, 1, INT64_MAX, CreditState::Over}}) {
        // Across the cases the state follows the rounded percentage: up to 49 Ok, 50 to 80 Warn,
        // 81 to 100 High and above 100 Over. The INT64_MIN case with limit 1 shows the percentage
        // held at INT64_MAX instead of overflowing.
        auto u = creditUsage(c.balance, c.limit);
        ASSERT_TRUE(u) << c.balance;
        EXPECT_EQ(u->pct, c.pct) << c.balance;
        EXPECT_EQ(u->state, c.state) << c.balance;
    }
    // No usage is reported without a limit, or with a limit of zero or below.
    EXPECT_EQ(creditUsage(-100, std::nullopt), std::nullopt);
    EXPECT_EQ(creditUsage(-100, 0), std::nullopt);
    EXPECT_EQ(creditUsage(-100, -5), std::nullopt);

    // 1'500'000 used of 1'000'000: the text states the 500'000 excess in major units with the
    // rouble sign and the percentage, and the detail shows used / limit.
    auto over = *creditUsage(-1'500'000, 1'000'000);
    EXPECT_EQ(creditUsageText(over, "RUB"), "Лимит превышен на 5 000,00 ₽ (150%)");
    EXPECT_EQ(creditUsageDetail(over, "RUB"), "15 000,00 / 10 000,00 ₽");
    // Below the limit, as in this USD case, the text gives only the percentage.
    EXPECT_EQ(creditUsageText(*creditUsage(-620'000, 1'000'000), "USD"),
              "Использовано 62% от лимита");
    // creditStateName gives a lowercase English name for a state.
    EXPECT_EQ(creditStateName(CreditState::High), "high");
}

TEST(AccountTexts, PluralsAndGroups) {
    struct Case {
        std::int64_t n;
        const char* word;
    };
    // Russian plural forms depend on the last two digits: a last digit of 1 takes the singular, 2
    // to 4 the few-form and everything else the many-form, except that 11 to 14 always take the
    // many-form. So 21 and 101 are singular and 111 is not.
    for (const auto& c : std::vector<Case>{{0, "счетов"},
                                           {1, "счёт"},
                                           {2, "счёта"},
                                           {4, "счёта"},
                                           {5, "счетов"},
                                           {11, "счетов"},
                                           {12, "счетов"},
                                           {14, "счетов"},
                                           {21, "счёт"},
                                           {22, "счёта"},
                                           {111, "счетов"},
                                           {101, "счёт"}}) {
        EXPECT_EQ(accountsWord(c.n), c.word) << c.n;
    }
    // The subtitle joins the count and its word to a fixed tail after a middle dot.
    EXPECT_EQ(accountsSubtitle(3), "3 счёта · общий остаток");

    // Bare accounts with only id, kind and archivedAt set are enough for grouping.
    std::vector<Account> accounts(4);
    accounts[0].id = "a", accounts[0].kind = "card";
    accounts[1].id = "b", accounts[1].kind = "cash";
    accounts[2].id = "c", accounts[2].kind = "card";
    accounts[3].id = "d", accounts[3].kind = "bank", accounts[3].archivedAt = 1;
    // The archived bank account is left out, leaving two groups. Cash comes before card even
    // though a card is first in the list, and each title ends with the group's count of active
    // accounts.
    auto groups = accountKindGroups(accounts);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].title, "Наличные · 1");
    EXPECT_EQ(groups[1].title, "Дебетовая карта · 2");
}

TEST(DefaultAccount, FilterThenLastUsedThenFirstActiveThenFallback) {
    std::vector<Account> accounts(3);
    // Entry 0 is archived; the other two are active, in list order.
    accounts[0].id = "archived", accounts[0].archivedAt = 5;
    accounts[1].id = "first";
    accounts[2].id = "second";
    // The second argument's three fields are tried in order. A filter account id wins outright,
    // even though it is not in the list; next comes the last-used account if it is listed and not
    // archived; then the first active account; then the fallback. With nothing at all, the result
    // is empty.
    EXPECT_EQ(defaultAccountForNewOperation(accounts, {"filtered", "second", "fb"}), "filtered");
    EXPECT_EQ(defaultAccountForNewOperation(accounts, {{}, "second", "fb"}), "second");
    EXPECT_EQ(defaultAccountForNewOperation(accounts, {{}, "archived", "fb"}), "first");
    EXPECT_EQ(defaultAccountForNewOperation(accounts, {{}, "unknown", "fb"}), "first");
    EXPECT_EQ(defaultAccountForNewOperation({accounts[0]}, {{}, {}, "fb"}), "fb");
    EXPECT_EQ(defaultAccountForNewOperation({}, {}), std::nullopt);
}

TEST_F(AccountTest, PeriodFiguresSplitTransfersFromTheRest) {
    Account a = account("Карта");
    operation(a, 10'000, "completed", kT0);
    operation(a, -3'000, "completed", kT0 + 10);
    operation(a, -1'000, "planned", kT0 + 10);
    operation(a, -500, "completed", kT0 + 100);  // outside the range
    const std::string leg = operation(a, -2'000, "completed", kT0 + 20);
    // The link row exists only so that the −2'000 leg counts as a transfer; both of its ends point
    // at that one leg.
    const std::string link = db.newId();
    db.run(
        "INSERT INTO transfer_link (id, book_id, source_transaction_id, target_transaction_id, "
        "created_at, updated_at, hlc, device_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
        {link, bookId, leg, leg, kT0, kT0, hlc.next(), std::string(kDevice)});
    // Marking the leg as a transfer and linking it moves its −2'000 out of expenses into outgoing
    // transfers.
    db.run("UPDATE \"transaction\" SET kind = 'transfer', transfer_link_id = ? WHERE id = ?",
           {link, leg});
    // Only completed operations from kT0 up to, but not including, kT0+100 count, so the planned
    // −1'000 and the −500 at the end bound drop out. Net is 10'000 − 3'000 − 2'000 = 5'000 over
    // the three operations counted.
    auto f = accountPeriodFigures(db, a.id, kT0, kT0 + 100);
    EXPECT_EQ(f.incomeMinor, 10'000);
    EXPECT_EQ(f.expenseMinor, 3'000);
    EXPECT_EQ(f.transferOutMinor, 2'000);
    EXPECT_EQ(f.transferInMinor, 0);
    EXPECT_EQ(f.operationCount, 3);
    EXPECT_EQ(f.netMinor(), 5'000);
}

}  // namespace
}  // namespace zorvik::ledger
