/*
 * Tests transfers between two ledger books: one call writes an expense leg in the source book, an
 * income leg in the target book, and a link row tying the two together. The fixture builds a test
 * database with two books and four accounts: two RUB accounts in the first book, and one RUB and
 * one USD account in the second. The cases cover creation and its sync events, the order of
 * validation checks, how the target leg's category is chosen, deletes with and without cascade,
 * patch edits, and the list of books a member may send to. Row counts of four tables, compared
 * before and after, show that a rejected or idle call writes nothing.
 */
#include "ledger/cross_book_transfer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "db/db_test_support.h"
#include "host/sql_value.h"
#include "ledger/account.h"
#include "ledger/category.h"
#include "ledger/currency.h"
#include "ledger/transaction.h"

namespace zorvik::ledger {
namespace {

using db::test::TestDb;

struct CrossBookFixture : ::testing::Test {
    // Members are initialised in declaration order, so this must stay above the two book ids,
    // whose initialisers call addBook on it.
    TestDb t;
    std::string personal = t.addBook("Личная");
    std::string family = t.addBook("Семья");
    // Account ids, filled in SetUp once the hook and the currencies are in place.
    std::string personalRub, personalRub2, familyRub, familyUsd;

    void SetUp() override {
        // Other tests of this binary swap the hook out; start from the installed one.
        installCrossBookCascade();
        // Seeds the currencies before the four accounts below are created, since those accounts
        // name RUB and USD.
        ensureSeedCurrencies(t.db, db::WriteContext{"d", std::nullopt, 0, "h"});
        personalRub = account(personal, "Карта", "RUB");
        personalRub2 = account(personal, "Наличные", "RUB");
        familyRub = account(family, "Общая карта", "RUB");
        familyUsd = account(family, "Доллары", "USD");
    }

    // Each call moves the test clock forward by 1000 before building the context, so successive
    // writes in one test never share a clock value. Every write here acts as "member-1".
    db::WriteContext ctx() {
        t.clock.advance(1000);
        return t.nextCtx(std::string("member-1"));
    }

    std::string account(const std::string& book, const std::string& name,
                        const std::string& currency) {
        NewAccount in;
        in.bookId = book;
        in.name = name;
        in.currency = currency;
        // Only the new account's id is kept; the tests refer to accounts by id alone.
        return createAccount(t.db, ctx(), in).id;
    }

    Category category(const std::string& book, const std::string& name, CategoryKind kind,
                      const std::string& icon, const std::string& color) {
        return createCategory(t.db, ctx(), {book, name, kind, std::nullopt, icon, color, 7});
    }

    // Always sends from the personal book to the family book, whatever accounts are passed. Cases
    // that need other books overwrite the book ids afterwards. amountTargetMinor is left unset, so
    // only same-currency pairs pass validation without further input.
    NewCrossBookTransfer transfer(const std::string& from, const std::string& to,
                                  std::int64_t amount) {
        NewCrossBookTransfer in;
        in.sourceBookId = personal;
        in.targetBookId = family;
        in.sourceAccountId = from;
        in.targetAccountId = to;
        in.amountMinor = amount;
        in.occurredAt = db::test::kT0;
        in.description = "На отпуск";
        return in;
    }

    std::int64_t count(const std::string& sql, const host::SqlValues& params = {}) {
        return t.scalarInt(sql, params);
    }

    // Row counts of transactions, links, categories and sync events. Equal vectors before and
    // after a call show it added no rows to any of the four.
    std::vector<std::int64_t> footprint() {
        return {count("SELECT COUNT(*) FROM \"transaction\""),
                count("SELECT COUNT(*) FROM cross_book_transfer_link"),
                count("SELECT COUNT(*) FROM category"), count("SELECT COUNT(*) FROM sync_event")};
    }
};

TEST_F(CrossBookFixture, TwoCurrencyPairIsAnExpenseAndAnIncomeWithTheLinkInBothLogs) {
    // RUB to USD needs an explicit target amount: 10000 leaves the source as -10000 in RUB, while
    // the target keeps the given 110 in USD without any conversion.
    NewCrossBookTransfer in = transfer(personalRub, familyUsd, 10000);
    in.amountTargetMinor = 110;
    const CrossBookTransfer tr = createCrossBookTransfer(t.db, ctx(), in);

    EXPECT_EQ(tr.source.bookId, personal);
    EXPECT_EQ(tr.source.kind, "expense");
    EXPECT_EQ(tr.source.amountMinor, -10000);
    EXPECT_EQ(tr.source.currency, "RUB");
    EXPECT_EQ(tr.target.bookId, family);
    EXPECT_EQ(tr.target.kind, "income");
    EXPECT_EQ(tr.target.amountMinor, 110);
    EXPECT_EQ(tr.target.currency, "USD");
    // Neither leg carries a transferLinkId; the pairing lives only in the separate link row.
    for (const auto* leg : {&tr.source, &tr.target}) {
        EXPECT_FALSE(leg->transferLinkId.has_value());
        EXPECT_EQ(leg->occurredAt, db::test::kT0);
        EXPECT_EQ(leg->description, "На отпуск");
    }

    // Each leg's event in its own book; the link's event in both, with the same payload.
    EXPECT_EQ(count("SELECT COUNT(*) FROM sync_event WHERE row_id = ? AND book_id = ?",
                    {tr.source.id, personal}),
              1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM sync_event WHERE row_id = ? AND book_id = ?",
                    {tr.target.id, family}),
              1);
    // Ordering by book_id gives two rows in a fixed order, so they can be compared position by
    // position.
    const auto linkEvents = t.db.all(
        "SELECT book_id, payload FROM sync_event WHERE row_id = ? AND op = 'insert' ORDER BY "
        "book_id",
        {tr.link.id});
    ASSERT_EQ(linkEvents.size(), 2u);
    // The two link events sit in different books, yet their payload text matches byte for byte.
    EXPECT_NE(host::asText(linkEvents.rows[0][0]), host::asText(linkEvents.rows[1][0]));
    EXPECT_EQ(host::asText(linkEvents.rows[0][1]), host::asText(linkEvents.rows[1][1]));
    const Json payload = Json::parse(host::asText(linkEvents.rows[0][1]));
    std::vector<std::string> keys;
    for (const auto& [k, v] : payload.items()) {
        keys.push_back(k);
    }
    // The expected value is an ordered vector, so the payload must contain exactly these keys in
    // exactly this order.
    EXPECT_EQ(keys,
              (std::vector<std::string>{"source_book_id", "source_transaction_id", "target_book_id",
                                        "target_transaction_id", "created_at", "updated_at",
                                        "deleted_at", "hlc", "device_id", "actor_member_id"}));

    // The link is reachable by its own id and by either leg's transaction id, and each route
    // returns the same link.
    const auto loaded = loadCrossBookTransferByLinkId(t.db, tr.link.id);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->target.id, tr.target.id);
    EXPECT_EQ(findCrossBookLinkByTransactionId(t.db, tr.target.id)->id, tr.link.id);
    EXPECT_EQ(findCrossBookLinkByTransactionId(t.db, tr.source.id)->id, tr.link.id);
    EXPECT_EQ(crossBookTransferForTransaction(t.db, tr.source.id)->link.id, tr.link.id);
}

TEST_F(CrossBookFixture, ChecksRunInOrderAndWriteNothing) {
    const auto before = footprint();
    struct Case {
        NewCrossBookTransfer input;
        std::string message;
    };
    // Both accounts belong to the personal book, and the target book is forced to match it, so the
    // distinct-books check is the one that fails.
    NewCrossBookTransfer sameBook = transfer(personalRub, personalRub2, 500);
    sameBook.targetBookId = personal;
    // Same account and zero amount together: the account check comes first.
    NewCrossBookTransfer sameAccountZero = transfer(personalRub, personalRub, 0);
    // Zero amount and a missing account: the amount check comes first.
    NewCrossBookTransfer zeroMissing = transfer(personalRub, "nope", 0);
    // familyRub sits in the family book while the helper names the personal book as source, so the
    // source-ownership check fails.
    NewCrossBookTransfer wrongSourceBook = transfer(familyRub, familyUsd, 500);
    // personalRub2 belongs to the personal book but the target book is family, so the
    // target-ownership check fails.
    NewCrossBookTransfer wrongTargetBook = transfer(personalRub, personalRub2, 500);
    NewCrossBookTransfer zeroTarget = transfer(personalRub, familyRub, 500);
    // An explicit zero target amount is refused with the same message as a zero source amount,
    // even when the two currencies match.
    zeroTarget.amountTargetMinor = 0;
    const std::vector<Case> cases = {
        {sameBook, "Cross-book перевод требует разные книги"},
        {sameAccountZero, "Перевод на тот же счёт не имеет смысла"},
        {zeroMissing, "Сумма перевода должна быть отлична от нуля"},
        {zeroTarget, "Сумма перевода должна быть отлична от нуля"},
        {transfer("nope", familyRub, 500), "Счёт-источник не найден: nope"},
        {transfer(personalRub, "nope", 500), "Счёт-получатель не найден: nope"},
        {wrongSourceBook, "Счёт-источник принадлежит другой книге"},
        {wrongTargetBook, "Счёт-получатель принадлежит другой книге"},
        {transfer(personalRub, familyUsd, 10000),
         "У счетов разная валюта — укажите сумму поступления (курс конвертации)"},
    };
    // Each attempt still calls ctx(), which advances the clock; the footprint counts only rows, so
    // clock moves do not affect the final comparison.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        try {
            createCrossBookTransfer(t.db, ctx(), c.input);
            // Reached only when creation did not throw, which counts as a failure for that case.
            ADD_FAILURE() << "accepted";
        } catch (const CrossBookTransferValidationError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
    EXPECT_EQ(footprint(), before);
}

TEST_F(CrossBookFixture, TargetCategoryIsTheBooksOwnOrACopyUnderTheSameId) {
    // A system category with the same name exists in both books; the target leg takes the family
    // book's own id, and no new category row is created.
    const Category sourceSystem =
        category(personal, "Перевод между книгами", CategoryKind::System, "exchange", "neutral");
    const Category familySystem =
        category(family, "Перевод между книгами", CategoryKind::System, "exchange", "neutral");
    const auto categoriesBefore = count("SELECT COUNT(*) FROM category");

    NewCrossBookTransfer in = transfer(personalRub, familyRub, 500);
    in.categoryId = sourceSystem.id;
    const CrossBookTransfer tr = createCrossBookTransfer(t.db, ctx(), in);
    EXPECT_EQ(tr.source.categoryId, sourceSystem.id);
    EXPECT_EQ(tr.target.categoryId, familySystem.id);
    EXPECT_EQ(count("SELECT COUNT(*) FROM category"), categoriesBefore);

    // No matching category exists in the family book, so a copy is made there under the same id,
    // carrying over name, kind, icon and color, with no parent.
    const Category savings =
        category(personal, "Сбережения", CategoryKind::Transfer, "exchange", "neutral");
    NewCrossBookTransfer second = transfer(personalRub, familyRub, 700);
    second.categoryId = savings.id;
    const CrossBookTransfer tr2 = createCrossBookTransfer(t.db, ctx(), second);
    EXPECT_EQ(tr2.target.categoryId, savings.id);
    const Category copy = getCategory(t.db, family, savings.id);
    EXPECT_EQ(copy.name, "Сбережения");
    EXPECT_EQ(copy.kind, CategoryKind::Transfer);
    EXPECT_EQ(copy.icon, savings.icon);
    EXPECT_EQ(copy.color, savings.color);
    EXPECT_FALSE(copy.parentId.has_value());

    // When no category is given, or the id is unknown, no target category is returned.
    EXPECT_EQ(resolveTargetCategoryId(t.db, ctx(), std::nullopt, family), std::nullopt);
    EXPECT_EQ(resolveTargetCategoryId(t.db, ctx(), std::string("unknown"), family), std::nullopt);
}

TEST_F(CrossBookFixture, DeletingOneLegRemovesThePairWithEventsInBothLogs) {
    const CrossBookTransfer tr =
        createCrossBookTransfer(t.db, ctx(), transfer(personalRub, familyRub, 500));
    // Deleting only the target leg goes through the installed cascade hook and removes the whole
    // pair.
    ASSERT_TRUE(softDeleteTransaction(t.db, ctx(), tr.target.id));

    EXPECT_FALSE(getTransaction(t.db, tr.source.id));
    EXPECT_FALSE(getTransaction(t.db, tr.target.id));
    EXPECT_FALSE(loadCrossBookTransferByLinkId(t.db, tr.link.id));
    EXPECT_FALSE(findCrossBookLinkByTransactionId(t.db, tr.source.id));
    EXPECT_EQ(count("SELECT COUNT(*) FROM sync_event WHERE op = 'delete' AND row_id = ? AND "
                    "book_id = ?",
                    {tr.source.id, personal}),
              1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM sync_event WHERE op = 'delete' AND row_id = ? AND "
                    "book_id = ?",
                    {tr.target.id, family}),
              1);
    // The link's delete event is written once per book, which gives a count of 2.
    EXPECT_EQ(
        count("SELECT COUNT(*) FROM sync_event WHERE op = 'delete' AND row_id = ?", {tr.link.id}),
        2);

    // Nothing left to delete: no further events.
    const auto before = footprint();
    // Deleting a pair that is already removed adds no rows.
    softDeleteCrossBookTransfer(t.db, ctx(), tr.link.id);
    EXPECT_EQ(footprint(), before);
}

TEST_F(CrossBookFixture, DeletingWithoutCascadeKeepsThePairLinked) {
    const CrossBookTransfer tr =
        createCrossBookTransfer(t.db, ctx(), transfer(personalRub, familyRub, 500));
    // The {false} option turns the cascade off, so only the source leg goes.
    softDeleteTransaction(t.db, ctx(), tr.source.id, {false});
    EXPECT_TRUE(getTransaction(t.db, tr.target.id));
    EXPECT_TRUE(findCrossBookLinkByTransactionId(t.db, tr.target.id));
    // The link now misses a leg: it reads as absent.
    EXPECT_FALSE(loadCrossBookTransferByLinkId(t.db, tr.link.id));
    // Asking from the surviving leg yields nothing as well, even though that leg still finds its
    // link.
    EXPECT_FALSE(crossBookTransferForTransaction(t.db, tr.target.id));
}

TEST_F(CrossBookFixture, EditingTheAmountFollowsTheCurrencies) {
    const CrossBookTransfer same =
        createCrossBookTransfer(t.db, ctx(), transfer(personalRub, familyRub, 500));
    CrossBookTransferPatch amount;
    amount.amountMinor = 800;
    CrossBookTransfer updated = updateCrossBookTransfer(t.db, ctx(), same.link.id, amount);
    // With one shared currency, the new amount is mirrored onto both legs: -800 and +800.
    EXPECT_EQ(updated.source.amountMinor, -800);
    EXPECT_EQ(updated.target.amountMinor, 800);

    NewCrossBookTransfer in = transfer(personalRub, familyUsd, 10000);
    in.amountTargetMinor = 110;
    const CrossBookTransfer two = createCrossBookTransfer(t.db, ctx(), in);
    amount.amountMinor = 20000;
    updated = updateCrossBookTransfer(t.db, ctx(), two.link.id, amount);
    EXPECT_EQ(updated.source.amountMinor, -20000);
    // With two currencies, only the source leg follows the new 20000; the target stays at 110 and
    // gets no update event.
    EXPECT_EQ(updated.target.amountMinor, 110);
    EXPECT_EQ(count("SELECT COUNT(*) FROM sync_event WHERE op = 'update' AND row_id = ?",
                    {two.target.id}),
              0);
    // amountMinor is still 20000 from the previous patch, so this edit sets the source to the same
    // value and moves the target to 220.
    amount.amountTargetMinor = 220;
    updated = updateCrossBookTransfer(t.db, ctx(), two.link.id, amount);
    EXPECT_EQ(updated.target.amountMinor, 220);

    // A description cleared explicitly clears both legs, each event in its own book.
    CrossBookTransferPatch clear;
    // The field is set to an empty inner value, which the test expects to clear the description
    // rather than leave it unchanged.
    clear.description = std::optional<std::string>();
    updated = updateCrossBookTransfer(t.db, ctx(), two.link.id, clear);
    EXPECT_FALSE(updated.source.description.has_value());
    EXPECT_FALSE(updated.target.description.has_value());
    // Two update events for the family leg: one from the 220 edit and one from this clear.
    EXPECT_EQ(count("SELECT COUNT(*) FROM sync_event WHERE op = 'update' AND row_id = ? AND "
                    "book_id = ?",
                    {two.target.id, family}),
              2);

    softDeleteCrossBookTransfer(t.db, ctx(), two.link.id);
    try {
        updateCrossBookTransfer(t.db, ctx(), two.link.id, amount);
        FAIL();
    } catch (const CrossBookTransferNotFoundError& e) {
        // After the pair is deleted, updating it throws a not-found error whose message ends with
        // the link id.
        EXPECT_EQ(std::string(e.what()), "Cross-book перевод не найден или удалён: " + two.link.id);
    }
}

TEST_F(CrossBookFixture, TargetBooksListOtherActiveBooksWithRolesAndActiveAccounts) {
    // A third book with one RUB account, which should appear as a target next to family.
    const std::string work = t.addBook("Работа");
    account(work, "Счёт", "RUB");
    const std::string archived = account(family, "Старая", "RUB");
    // This archived family account must not be listed, which leaves family with two accounts.
    archiveAccount(t.db, ctx(), archived);
    // Makes member-1 a viewer of the work book by inserting the membership row directly.
    t.db.run(
        "INSERT INTO book_membership (id, book_id, member_id, role, joined_at, created_at, "
        "updated_at, hlc, device_id) VALUES (?, ?, 'member-1', 'viewer', 0, 0, 0, 'h', 'd')",
        {t.db.newId(), work});

    const auto books = listCrossBookTargetBooks(t.db, personal, std::string("member-1"));
    // The source book is left out, so only the family and work books remain.
    ASSERT_EQ(books.size(), 2u);
    EXPECT_EQ(books[0].book.id, family);
    EXPECT_EQ(books[0].role, "editor");
    EXPECT_TRUE(books[0].selectable);
    EXPECT_EQ(books[0].accounts.size(), 2u);  // the archived one is left out
    EXPECT_EQ(books[1].book.id, work);
    EXPECT_EQ(books[1].role, "viewer");
    // A viewer's book is still listed, but it cannot be selected as a target.
    EXPECT_FALSE(books[1].selectable);

    // Without a current member every book reads as "editor".
    for (const auto& b : listCrossBookTargetBooks(t.db, personal, std::nullopt)) {
        EXPECT_EQ(b.role, "editor");
    }
}

}  // namespace
}  // namespace zorvik::ledger
