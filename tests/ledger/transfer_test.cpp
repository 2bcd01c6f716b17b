/*
 * Checks in-book transfers: createTransfer writes one transfer_link row and two transaction legs
 * of kind transfer, loadTransfer reads them back, and updateTransfer and deleteTransfer change
 * both sides through the link. Refused creates and updates are checked to leave no operation, link
 * or event behind. The fixture opens one database with two books, three accounts in the first, two
 * rouble and one dollar, and one rouble account in the second; every write takes a fresh context
 * from ctx(). Results are checked on the returned structs, on row and event counts, and on the
 * payload keys of each row's sync_event entries.
 */
#include "ledger/transfer.h"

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

namespace zorvik::ledger {
namespace {

using db::test::TestDb;

struct TransferFixture : ::testing::Test {
    TestDb t;
    std::string bookId = t.addBook("Личная");
    std::string otherBookId = t.addBook("Семья");
    // otherBookRub lives in the second book and is used only as a transfer target that must be
    // refused.
    std::string rub1, rub2, usd, otherBookRub;

    void SetUp() override {
        // Setup events stay in sync_event, so tests compare counts taken before and after a write
        // or select events by row id.
        ensureSeedCurrencies(t.db, db::WriteContext{"d", std::nullopt, 0, "h"});
        rub1 = account(bookId, "Карта", "RUB");
        rub2 = account(bookId, "Наличные", "RUB");
        usd = account(bookId, "Доллары", "USD");
        otherBookRub = account(otherBookId, "Общая", "RUB");
    }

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
        return createAccount(t.db, ctx(), in).id;
    }

    // A transfer input in the first book with the amount as given, no received amount and a fixed
    // description, which both legs are expected to copy.
    NewTransfer transfer(const std::string& from, const std::string& to, std::int64_t amount) {
        NewTransfer in;
        in.bookId = bookId;
        in.sourceAccountId = from;
        in.targetAccountId = to;
        in.amountSourceMinor = amount;
        in.occurredAt = db::test::kT0;
        in.description = "В копилку";
        return in;
    }

    std::int64_t count(const std::string& sql, const host::SqlValues& params = {}) {
        return t.scalarInt(sql, params);
    }

    // Operations, links and events: what a refused write must leave untouched.
    std::vector<std::int64_t> footprint() {
        return {count("SELECT COUNT(*) FROM \"transaction\""),
                count("SELECT COUNT(*) FROM transfer_link"),
                count("SELECT COUNT(*) FROM sync_event")};
    }

    // Payload keys of the events of a row, oldest first.
    std::vector<std::set<std::string>> eventKeys(const std::string& rowId, const std::string& op) {
        // Empty when the row has no event of that op.
        std::vector<std::set<std::string>> out;
        for (const auto& r : t.db.all("SELECT payload FROM sync_event WHERE row_id = ? AND op = ? "
                                      "ORDER BY seq",
                                      {rowId, op})
                                 .rows) {
            std::set<std::string> keys;
            const Json payload = Json::parse(host::asText(r[0]));
            for (const auto& [k, v] : payload.items()) {
                keys.insert(k);
            }
            out.push_back(keys);
        }
        return out;
    }
};

// 10000 kopecks sent become 110 cents received; the rate is stored as the text given, decimal
// comma included, and the fee defaults to 0.
TEST_F(TransferFixture, TwoCurrencyTransferStoresBothAmountsWithOneLink) {
    NewTransfer in = transfer(rub1, usd, 10000);
    in.amountTargetMinor = 110;
    in.exchangeRate = "90,9091";
    const Transfer tr = createTransfer(t.db, ctx(), in);

    EXPECT_EQ(tr.source.amountMinor, -10000);
    EXPECT_EQ(tr.source.currency, "RUB");
    EXPECT_EQ(tr.target.amountMinor, 110);
    EXPECT_EQ(tr.target.currency, "USD");
    for (const auto* leg : {&tr.source, &tr.target}) {
        EXPECT_EQ(leg->kind, "transfer");
        EXPECT_EQ(leg->transferLinkId, tr.link.id);
        EXPECT_FALSE(leg->counterpartyId.has_value());
        EXPECT_EQ(leg->description, "В копилку");
        EXPECT_EQ(leg->status, "completed");
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM transfer_link"), 1);
    EXPECT_EQ(
        count("SELECT COUNT(*) FROM \"transaction\" WHERE transfer_link_id = ?", {tr.link.id}), 2);

    const auto loaded = loadTransfer(t.db, tr.link.id);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->source.id, tr.source.id);
    EXPECT_EQ(loaded->target.id, tr.target.id);
    EXPECT_EQ(loaded->link.exchangeRate, "90,9091");
    EXPECT_EQ(loaded->link.feeMinor, 0);

    // Each account's sum is in its own currency: rub1 -10000, usd +110.
    const auto sums = sumBalancesByAccount(t.db, bookId);
    EXPECT_EQ(sums.at(rub1), -10000);
    EXPECT_EQ(sums.at(usd), 110);

    // The link's event first, then one per leg; legs carry neither status, expected_at nor
    // attributes.
    const auto legKeys = eventKeys(tr.source.id, "insert");
    ASSERT_EQ(legKeys.size(), 1u);
    for (const char* absent : {"id", "status", "expected_at", "attributes", "description_norm"}) {
        EXPECT_EQ(legKeys[0].count(absent), 0u) << absent;
    }
    EXPECT_EQ(legKeys[0].count("transfer_link_id"), 1u);
    // count() here returns each row's single seq rather than a number of rows; the source leg's
    // event directly follows the link's.
    EXPECT_EQ(count("SELECT seq FROM sync_event WHERE row_id = ?", {tr.link.id}) + 1,
              count("SELECT seq FROM sync_event WHERE row_id = ?", {tr.source.id}));
}

// Eight refused inputs, each with its exact message; after all of them no operation, link or event
// has been added.
TEST_F(TransferFixture, CreateRefusalsWriteNothing) {
    const auto before = footprint();
    struct Case {
        NewTransfer input;
        std::string message;
    };
    // zeroTarget refuses a received 0 with the same message as a sent 0, and badRate is refused
    // even though a received amount is given.
    NewTransfer noReceived = transfer(rub1, usd, 10000);
    NewTransfer zeroTarget = transfer(rub1, rub2, 500);
    zeroTarget.amountTargetMinor = 0;
    NewTransfer badRate = transfer(rub1, usd, 500);
    badRate.amountTargetMinor = 5;
    badRate.exchangeRate = "abc";
    const std::vector<Case> cases = {
        {transfer(rub1, rub1, 500), "Перевод на тот же счёт не имеет смысла"},
        {transfer("nope", rub2, 500), "Счёт-источник не найден: nope"},
        {transfer(rub1, "nope", 500), "Счёт-получатель не найден: nope"},
        {transfer(rub1, otherBookRub, 500),
         "Cross-book перевод требует createCrossBookTransfer (ADR-0026), а не createTransfer"},
        {transfer(rub1, rub2, 0), "Сумма перевода должна быть отлична от нуля"},
        {zeroTarget, "Сумма перевода должна быть отлична от нуля"},
        // Never booked at 1:1 across currencies.
        {noReceived, "У счетов разная валюта — укажите сумму поступления (курс конвертации)"},
        {badRate, "Некорректный курс конвертации: abc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        try {
            createTransfer(t.db, ctx(), c.input);
            ADD_FAILURE() << "accepted";
        } catch (const TransferValidationError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
    EXPECT_EQ(footprint(), before);
}

TEST_F(TransferFixture, AFailingLegLeavesNoLinkBehind) {
    // An import batch that does not exist fails the legs' foreign key after the link's
    // insert has run: the batch must undo it.
    NewTransfer in = transfer(rub1, rub2, 500);
    in.importBatchId = "no-such-batch";
    const auto before = footprint();
    EXPECT_ANY_THROW(createTransfer(t.db, ctx(), in));
    EXPECT_EQ(footprint(), before);
}

// Both amounts typed as -1500 still give -1500 on the source and +1500 on the target.
TEST_F(TransferFixture, SignsAreTakenFromTheSidesNotFromTheInput) {
    NewTransfer in = transfer(rub1, rub2, -1500);
    in.amountTargetMinor = -1500;
    const Transfer tr = createTransfer(t.db, ctx(), in);
    EXPECT_EQ(tr.source.amountMinor, -1500);
    EXPECT_EQ(tr.target.amountMinor, 1500);
}

// A description-only patch writes one update per leg carrying only description and none on the
// link; repeating the same patch writes nothing.
TEST_F(TransferFixture, EditingOnlyTheDescriptionRewritesNothingElse) {
    const Transfer tr = createTransfer(t.db, ctx(), transfer(rub1, rub2, 500));
    TransferPatch patch;
    patch.description = std::optional<std::string>("Отложить");
    const Transfer updated = updateTransfer(t.db, ctx(), tr.link.id, patch);
    EXPECT_EQ(updated.source.description, "Отложить");
    EXPECT_EQ(updated.target.description, "Отложить");
    EXPECT_EQ(updated.source.amountMinor, -500);
    for (const auto* leg : {&tr.source, &tr.target}) {
        const auto keys = eventKeys(leg->id, "update");
        ASSERT_EQ(keys.size(), 1u);
        EXPECT_EQ(keys[0], (std::set<std::string>{"description"}));
    }
    EXPECT_TRUE(eventKeys(tr.link.id, "update").empty());

    // The same values again: nothing differs, nothing is written.
    const auto before = footprint();
    updateTransfer(t.db, ctx(), tr.link.id, patch);
    EXPECT_EQ(footprint(), before);
}

// Starts as 10000 rouble kopecks sent and 110 dollar cents received.
TEST_F(TransferFixture, AmountsFollowTheCurrencyRules) {
    NewTransfer in = transfer(rub1, usd, 10000);
    in.amountTargetMinor = 110;
    const Transfer tr = createTransfer(t.db, ctx(), in);

    // A new target account of another currency needs the received amount.
    const std::string eur = account(bookId, "Евро", "EUR");
    TransferPatch moveTarget;
    moveTarget.targetAccountId = eur;
    try {
        updateTransfer(t.db, ctx(), tr.link.id, moveTarget);
        FAIL();
    } catch (const TransferValidationError& e) {
        EXPECT_STREQ(e.what(), "Укажите фактическую сумму поступления для другой валюты");
    }

    // Only the sent amount: the received one stays, in its own currency.
    TransferPatch amountOnly;
    amountOnly.amountSourceMinor = 20000;
    // Changing only the sent amount keeps the received 110 and writes no event for the target leg.
    Transfer updated = updateTransfer(t.db, ctx(), tr.link.id, amountOnly);
    EXPECT_EQ(updated.source.amountMinor, -20000);
    EXPECT_EQ(updated.target.amountMinor, 110);
    EXPECT_EQ(eventKeys(tr.target.id, "update").size(), 0u);

    // Moving the target to a rouble account makes it a one-currency transfer: t = s, and
    // the leg takes the account's currency.
    TransferPatch toRub;
    toRub.targetAccountId = rub2;
    // With the target on rub2 the transfer is in one currency, so the received amount becomes the
    // sent 20000 and the leg's update carries account, currency and amount.
    updated = updateTransfer(t.db, ctx(), tr.link.id, toRub);
    EXPECT_EQ(updated.target.accountId, rub2);
    EXPECT_EQ(updated.target.currency, "RUB");
    EXPECT_EQ(updated.target.amountMinor, 20000);
    EXPECT_EQ(eventKeys(tr.target.id, "update").back(),
              (std::set<std::string>{"account_id", "currency", "amount_minor"}));
    // The source leg still has only its update from the 20000 edit; the move wrote nothing there.
    EXPECT_TRUE(eventKeys(tr.source.id, "update").size() == 1u);

    // Moving the source to a dollar account would carry kopecks over as cents.
    TransferPatch toUsd;
    toUsd.sourceAccountId = usd;
    // Refused without new amounts; with 220 cents sent and 20000 kopecks received it is accepted,
    // the two sides now being in different currencies.
    EXPECT_THROW(updateTransfer(t.db, ctx(), tr.link.id, toUsd), TransferValidationError);
    toUsd.amountSourceMinor = 220;
    toUsd.amountTargetMinor = 20000;
    updated = updateTransfer(t.db, ctx(), tr.link.id, toUsd);
    EXPECT_EQ(updated.source.currency, "USD");
    EXPECT_EQ(updated.source.amountMinor, -220);

    // A target in the second book is refused at update, with a message unlike the create-time one.
    TransferPatch otherBook;
    otherBook.targetAccountId = otherBookRub;
    try {
        updateTransfer(t.db, ctx(), tr.link.id, otherBook);
        FAIL();
    } catch (const TransferValidationError& e) {
        EXPECT_STREQ(e.what(), "Перевод между разными книгами не поддерживается");
    }
}

// Giving the rate the link already has writes no link update; a new rate together with a fee
// writes one update naming just those two fields.
TEST_F(TransferFixture, RateAndFeeAreWrittenOnlyWhenGivenAndDifferent) {
    NewTransfer in = transfer(rub1, usd, 10000);
    in.amountTargetMinor = 110;
    in.exchangeRate = "90,9";
    const Transfer tr = createTransfer(t.db, ctx(), in);
    TransferPatch same;
    same.exchangeRate = std::optional<std::string>("90,9");
    updateTransfer(t.db, ctx(), tr.link.id, same);
    EXPECT_TRUE(eventKeys(tr.link.id, "update").empty());

    TransferPatch changed;
    changed.exchangeRate = std::optional<std::string>("91");
    changed.feeMinor = 300;
    const Transfer updated = updateTransfer(t.db, ctx(), tr.link.id, changed);
    EXPECT_EQ(updated.link.exchangeRate, "91");
    EXPECT_EQ(updated.link.feeMinor, 300);
    EXPECT_EQ(eventKeys(tr.link.id, "update").back(),
              (std::set<std::string>{"exchange_rate", "fee_minor"}));
}

// Both legs and the link are soft-deleted with three delete events, and the book's balance map has
// no live operation left to sum.
TEST_F(TransferFixture, DeleteRemovesBothLegsAndTheLinkOnce) {
    const Transfer tr = createTransfer(t.db, ctx(), transfer(rub1, rub2, 500));
    EXPECT_TRUE(deleteTransfer(t.db, ctx(), tr.link.id));
    EXPECT_FALSE(loadTransfer(t.db, tr.link.id));
    EXPECT_EQ(count("SELECT COUNT(*) FROM \"transaction\" WHERE deleted_at IS NULL"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM transfer_link WHERE deleted_at IS NULL"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM sync_event WHERE op = 'delete'"), 3);
    EXPECT_TRUE(sumBalancesByAccount(t.db, bookId).empty());

    // A second delete finds nothing live and logs nothing.
    EXPECT_TRUE(deleteTransfer(t.db, ctx(), tr.link.id));
    EXPECT_EQ(count("SELECT COUNT(*) FROM sync_event WHERE op = 'delete'"), 3);
    // An id that never existed returns false, unlike the repeat delete above.
    EXPECT_FALSE(deleteTransfer(t.db, ctx(), "no-such-link"));

    // Updating a deleted link throws TransferNotFoundError naming the link id.
    try {
        updateTransfer(t.db, ctx(), tr.link.id, TransferPatch{});
        FAIL();
    } catch (const TransferNotFoundError& e) {
        EXPECT_EQ(std::string(e.what()), "Перевод не найден или удалён: " + tr.link.id);
    }
}

// A link whose target leg was marked deleted by plain SQL loads neither by link id nor by the
// surviving leg's id.
TEST_F(TransferFixture, ALinkWithAMissingLegDoesNotLoad) {
    const Transfer tr = createTransfer(t.db, ctx(), transfer(rub1, rub2, 500));
    t.db.run("UPDATE \"transaction\" SET deleted_at = 1 WHERE id = ?", {tr.target.id});
    EXPECT_FALSE(loadTransfer(t.db, tr.link.id));
    EXPECT_FALSE(loadTransferByTransactionId(t.db, tr.source.id));
}

}  // namespace
}  // namespace zorvik::ledger
