// Money is never created or lost by editing or deleting one side of a transfer, by a
// received amount that differs within one currency, by deleting a book another book has
// transfers with, or by amounts beyond the int64 range; and a currency change tells what
// it rounds before it writes.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "db/db_test_support.h"
#include "host/sql_value.h"
#include "ledger/account.h"
#include "ledger/amount_limits.h"
#include "ledger/book.h"
#include "ledger/cross_book_transfer.h"
#include "ledger/currency.h"
#include "ledger/exchange_rate.h"
#include "ledger/recurring_edit.h"
#include "ledger/transaction.h"
#include "ledger/transfer.h"

namespace zorvik::ledger {
namespace {

using db::test::TestDb;

// Every test starts with books S1 and S2, rouble accounts a and b and dollar account usd in S1,
// and rouble account c in S2. installCrossBookCascade runs before any write; the cross-book delete
// checks below rely on it taking a whole cross-book transfer when one leg is deleted.
struct IntegrityFixture : ::testing::Test {
    TestDb t;
    std::string s1 = t.addBook("S1");
    std::string s2 = t.addBook("S2");
    std::string a, b, usd, c;  // a, b, usd in S1; c in S2

    void SetUp() override {
        installCrossBookCascade();
        ensureSeedCurrencies(t.db, db::WriteContext{"d", std::nullopt, 0, "h"});
        // a opens at 10'000, the base of every balance(a) figure below; the other accounts open at
        // 0.
        a = account(s1, "A", "RUB", 10'000);
        b = account(s1, "B", "RUB");
        usd = account(s1, "USD", "USD");
        c = account(s2, "C", "RUB");
    }

    db::WriteContext ctx() {
        t.clock.advance(1000);
        return t.nextCtx(std::string("member-1"));
    }

    std::string account(const std::string& book, const std::string& name,
                        const std::string& currency, std::int64_t initial = 0) {
        NewAccount in;
        in.bookId = book;
        in.name = name;
        in.currency = currency;
        in.initialBalanceMinor = initial;
        return createAccount(t.db, ctx(), in).id;
    }

    // An in-book transfer of S1 from a to b, or from a to the given account; the received amount
    // stays unset unless a value is passed.
    Transfer transfer(std::int64_t amount, std::optional<std::int64_t> received = {},
                      const std::string& to = "") {
        NewTransfer in;
        in.bookId = s1;
        in.sourceAccountId = a;
        in.targetAccountId = to.empty() ? b : to;
        in.amountSourceMinor = amount;
        in.amountTargetMinor = received;
        in.occurredAt = db::test::kT0;
        return createTransfer(t.db, ctx(), in);
    }

    // A cross-book transfer from a in S1 to c in S2, received amount unset unless given.
    CrossBookTransfer crossBook(std::int64_t amount, std::optional<std::int64_t> received = {}) {
        NewCrossBookTransfer in;
        in.sourceBookId = s1;
        in.targetBookId = s2;
        in.sourceAccountId = a;
        in.targetAccountId = c;
        in.amountMinor = amount;
        in.amountTargetMinor = received;
        in.occurredAt = db::test::kT0;
        return createCrossBookTransfer(t.db, ctx(), in);
    }

    // Picks kind from the sign, so op(c, -50, s2) books a 50 expense and op(a, 40) a 40 income, in
    // S1 unless a book is given.
    std::string op(const std::string& account, std::int64_t amount, const std::string& book = "") {
        NewTransaction in;
        in.bookId = book.empty() ? s1 : book;
        in.accountId = account;
        in.kind = amount < 0 ? "expense" : "income";
        in.amountMinor = amount;
        in.occurredAt = db::test::kT0;
        return createTransaction(t.db, ctx(), in).id;
    }

    std::int64_t count(const std::string& sql, const host::SqlValues& params = {}) {
        return t.scalarInt(sql, params);
    }

    // True only when exactly one row with that id has no deleted_at.
    bool live(const std::string& table, const std::string& id) {
        return count("SELECT count(*) FROM \"" + table + "\" WHERE id = ? AND deleted_at IS NULL",
                     {id}) == 1;
    }

    std::int64_t balance(const std::string& account) { return getAccountBalance(t.db, account); }

    // Every live account of the book against its opening balance plus its live completed
    // operations, summed here row by row.
    void expectBalancesAddUp(const std::string& book) {
        for (const auto& acc : listAccounts(t.db, book)) {
            // The sum is held in __int128 so adding many rows cannot wrap; it is narrowed back to
            // int64 only for the comparison.
            __int128 sum = acc.initialBalanceMinor;
            for (const auto& r : t.db.all("SELECT amount_minor FROM \"transaction\" WHERE "
                                          "account_id = ? AND deleted_at IS NULL AND status = "
                                          "'completed'",
                                          {acc.id})
                                     .rows) {
                sum += host::asInt(r[0]);
            }
            EXPECT_EQ(balance(acc.id), static_cast<std::int64_t>(sum)) << acc.name;
        }
    }
};

// Every patch on a single leg that would move money is refused with the same kTransferLegEditText
// message, changes no balance and logs no event; only a text edit on a leg, or an edit of the
// transfer as a whole, goes through.
TEST_F(IntegrityFixture, OneLegOfATransferIsNeverEditedAlone) {
    const Transfer tr = transfer(500);
    const CrossBookTransfer cb = crossBook(300);
    struct Case {
        const char* what;
        std::string legId;
        TransactionPatch patch;
    };
    std::vector<Case> cases;
    auto amount = [](std::int64_t v) {
        TransactionPatch p;
        p.amountMinor = v;
        return p;
    };
    TransactionPatch toUsd;
    toUsd.accountId = usd;
    toUsd.amountMinor = 7;
    TransactionPatch toB;
    toB.accountId = b;
    TransactionPatch kind;
    kind.kind = "income";
    cases.push_back({"source +7", tr.source.id, amount(700)});
    cases.push_back({"source -7", tr.source.id, amount(-700)});
    cases.push_back({"source, same amount (would flip the sign)", tr.source.id, amount(500)});
    cases.push_back({"target +7", tr.target.id, amount(700)});
    cases.push_back({"source to another account", tr.source.id, toUsd});
    cases.push_back({"cross-book source amount", cb.source.id, amount(700)});
    cases.push_back({"cross-book target amount", cb.target.id, amount(-1)});
    // Moving a cross-book source to b, or changing its kind, is refused the same way as an amount
    // change.
    cases.push_back({"cross-book source account", cb.source.id, toB});
    cases.push_back({"cross-book source kind", cb.source.id, kind});

    // Taken after both transfers, so the refused patches must leave these exact balances and the
    // event count as they are.
    const auto before = std::vector<std::int64_t>{balance(a), balance(b), balance(c)};
    const auto events = count("SELECT count(*) FROM sync_event");
    for (const auto& k : cases) {
        try {
            updateTransaction(t.db, ctx(), k.legId, k.patch);
            ADD_FAILURE() << k.what;
        } catch (const TransactionValidationError& e) {
            EXPECT_EQ(e.what(), std::string(kTransferLegEditText)) << k.what;
        }
    }
    EXPECT_EQ((std::vector<std::int64_t>{balance(a), balance(b), balance(c)}), before);
    EXPECT_EQ(count("SELECT count(*) FROM sync_event"), events);
    // 10'000 less the 500 in-book and 300 cross-book transfers out of a: 9'200.
    EXPECT_EQ(balance(a), 10'000 - 500 - 300);

    // What moves no money stays editable on a leg; the transfer edits amounts as a whole.
    TransactionPatch text;
    text.description = std::optional<std::string>("Копилка");
    EXPECT_EQ(updateTransaction(t.db, ctx(), tr.source.id, text).description, "Копилка");
    TransferPatch whole;
    whole.amountSourceMinor = 700;
    // Editing the sent amount through the link moves both legs at once, to -700 and +700, as the
    // target shares the rouble currency.
    const Transfer edited = updateTransfer(t.db, ctx(), tr.link.id, whole);
    EXPECT_EQ(edited.source.amountMinor, -700);
    EXPECT_EQ(edited.target.amountMinor, 700);
    expectBalancesAddUp(s1);
}

// Each pass makes a fresh transfer and deletes it through one leg. seqBefore is S1's highest seq
// before the delete, 0 when there is none, so only the delete's own events are counted: three of
// them, two legs and the link, all under one hlc.
TEST_F(IntegrityFixture, DeletingEitherLegDeletesTheWholeTransferInOneBatch) {
    for (bool viaSource : {true, false}) {
        const Transfer tr = transfer(500);
        const auto seqBefore =
            count("SELECT coalesce(max(seq), 0) FROM sync_event WHERE book_id = ?", {s1});
        EXPECT_TRUE(softDeleteTransaction(t.db, ctx(), viaSource ? tr.source.id : tr.target.id));
        EXPECT_FALSE(live("transaction", tr.source.id)) << viaSource;
        EXPECT_FALSE(live("transaction", tr.target.id)) << viaSource;
        EXPECT_FALSE(live("transfer_link", tr.link.id)) << viaSource;
        // Two leg deletes and the link's, one clock for all three.
        EXPECT_EQ(count("SELECT count(DISTINCT hlc) FROM sync_event WHERE book_id = ? AND seq > ? "
                        "AND op = 'delete'",
                        {s1, seqBefore}),
                  1);
        EXPECT_EQ(count("SELECT count(*) FROM sync_event WHERE book_id = ? AND seq > ? AND op = "
                        "'delete'",
                        {s1, seqBefore}),
                  3);
    }
    // The same holds for a cross-book transfer, whose link lives in cross_book_transfer_link; this
    // depends on the cascade the fixture installed.
    for (bool viaSource : {true, false}) {
        const CrossBookTransfer cb = crossBook(300);
        softDeleteTransaction(t.db, ctx(), viaSource ? cb.source.id : cb.target.id);
        EXPECT_FALSE(live("transaction", cb.source.id));
        EXPECT_FALSE(live("transaction", cb.target.id));
        EXPECT_FALSE(live("cross_book_transfer_link", cb.link.id));
    }
    // With all four transfers gone, every balance is back at its opening value.
    EXPECT_EQ(balance(a), 10'000);
    EXPECT_EQ(balance(b), 0);
    EXPECT_EQ(balance(c), 0);
}

// Deleting a leg as a Single occurrence removes both legs and the link of either kind of transfer;
// for the in-book one it reports 1 affected.
TEST_F(IntegrityFixture, ALegDeletedWithAnyScopeTakesTheWholeTransferOrIsRefused) {
    const Transfer inBook = transfer(700);
    const CrossBookTransfer between = crossBook(450);
    EXPECT_EQ(
        deletePersonalRecurrenceFromInstance(t.db, ctx(), inBook.target.id, SeriesScope::Single)
            .affected,
        1);
    deletePersonalRecurrenceFromInstance(t.db, ctx(), between.source.id, SeriesScope::Single);
    for (const auto& id :
         {inBook.source.id, inBook.target.id, between.source.id, between.target.id}) {
        EXPECT_FALSE(live("transaction", id)) << id;
    }
    EXPECT_FALSE(live("transfer_link", inBook.link.id));
    EXPECT_FALSE(live("cross_book_transfer_link", between.link.id));

    // A leg belongs to no series: the other scopes refuse it and delete nothing.
    const Transfer kept = transfer(300);
    // Future and Series throw RecurrenceValidationError on a leg and leave the transfer live, so a
    // is down 300 and b up 300, while c is back at 0 because the cross-book transfer went.
    for (auto scope : {SeriesScope::Future, SeriesScope::Series}) {
        EXPECT_THROW(deletePersonalRecurrenceFromInstance(t.db, ctx(), kept.source.id, scope),
                     RecurrenceValidationError);
    }
    EXPECT_TRUE(live("transaction", kept.source.id));
    EXPECT_TRUE(live("transaction", kept.target.id));
    EXPECT_EQ(balance(a), 10'000 - 300);
    EXPECT_EQ(balance(b), 300);
    EXPECT_EQ(balance(c), 0);
}

// Within one currency a received amount that differs from the sent one is refused, at create and
// at update, for both kinds of transfer, and no event is logged.
TEST_F(IntegrityFixture, WithinOneCurrencyTheReceivedAmountIsTheAmount) {
    const auto events = count("SELECT count(*) FROM sync_event");
    EXPECT_THROW(transfer(500, 700), TransferValidationError);
    EXPECT_THROW(crossBook(500, 700), CrossBookTransferValidationError);
    EXPECT_EQ(count("SELECT count(*) FROM sync_event"), events);
    // Said, and equal: fine; across currencies the received amount is the conversion.
    EXPECT_EQ(transfer(500, 500).target.amountMinor, 500);
    EXPECT_EQ(transfer(500, 7, usd).target.amountMinor, 7);

    const Transfer tr = transfer(500);
    TransferPatch received;
    received.amountTargetMinor = 700;
    EXPECT_THROW(updateTransfer(t.db, ctx(), tr.link.id, received), TransferValidationError);
    const CrossBookTransfer cb = crossBook(300);
    CrossBookTransferPatch cbReceived;
    cbReceived.amountTargetMinor = 700;
    EXPECT_THROW(updateCrossBookTransfer(t.db, ctx(), cb.link.id, cbReceived),
                 CrossBookTransferValidationError);
    // b holds the 500 + 500 of the two accepted rouble transfers into it and c the 300 cross-book
    // transfer; the refused edits changed nothing.
    EXPECT_EQ(balance(b), 1'000);
    EXPECT_EQ(balance(c), 300);
    expectBalancesAddUp(s1);
    expectBalancesAddUp(s2);
}

// S1 sends 300 to S2 and S2 sends 100 back, and S2 also has its own 50 expense. Deleting S2 must
// leave every S1 balance and live operation as it was, with S1's legs turned into plain
// operations.
TEST_F(IntegrityFixture, DeletingABookKeepsTheOtherBooksLegsAsPlainOperations) {
    const CrossBookTransfer out = crossBook(300);  // S1 → S2
    NewCrossBookTransfer back;
    back.sourceBookId = s2;
    back.targetBookId = s1;
    back.sourceAccountId = c;
    back.targetAccountId = b;
    back.amountMinor = 100;
    back.occurredAt = db::test::kT0;
    const CrossBookTransfer in = createCrossBookTransfer(t.db, ctx(), back);  // S2 → S1
    op(c, -50, s2);
    const auto s1Balances = std::vector<std::int64_t>{balance(a), balance(b)};
    const auto s1Operations = count(
        "SELECT count(*) FROM \"transaction\" WHERE book_id = ? AND deleted_at IS NULL", {s1});

    archiveBook(t.db, ctx(), s2);
    std::vector<std::string> kept;
    // kept receives the ids of the other book's legs that survive, here out's source leg and in's
    // target leg, in that order.
    const BookDeletion removed = deleteBook(t.db, ctx(), s2, &kept);

    EXPECT_EQ((std::vector<std::int64_t>{balance(a), balance(b)}), s1Balances);
    EXPECT_EQ(count("SELECT count(*) FROM \"transaction\" WHERE book_id = ? AND deleted_at IS "
                    "NULL",
                    {s1}),
              s1Operations);
    EXPECT_EQ(kept, (std::vector<std::string>{out.source.id, in.target.id}));
    // The sending leg becomes an expense and the receiving leg an income, and neither is linked
    // any more.
    EXPECT_EQ(getTransaction(t.db, out.source.id)->kind, "expense");
    EXPECT_EQ(getTransaction(t.db, in.target.id)->kind, "income");
    EXPECT_FALSE(findCrossBookLinkByTransactionId(t.db, out.source.id));
    EXPECT_FALSE(findCrossBookLinkByTransactionId(t.db, in.target.id));
    // S1's log hears of the links' end and of its legs becoming plain operations.
    EXPECT_EQ(count("SELECT count(*) FROM sync_event WHERE book_id = ? AND table_name = "
                    "'cross_book_transfer_link' AND op = 'delete'",
                    {s1}),
              2);
    EXPECT_EQ(count("SELECT count(*) FROM sync_event WHERE book_id = ? AND table_name = "
                    "'transaction' AND op = 'update'",
                    {s1}),
              2);
    EXPECT_EQ(count("SELECT count(*) FROM sync_event WHERE book_id = ? AND table_name = "
                    "'transaction' AND op = 'delete'",
                    {s1}),
              0);
    // The summary counts every operation the book held: its two legs and its own one.
    std::map<std::string, std::int64_t> counts(removed.begin(), removed.end());
    EXPECT_EQ(counts["transaction"], 3);
    expectBalancesAddUp(s1);
}

// Once an account holds INT64_MAX, each of four writes touching its book is refused with
// AmountOverflowError and logs nothing, even an expense of 1 that would lower the balance; the
// account and book totals stay at the maximum.
TEST_F(IntegrityFixture, NoWriteTakesATotalOutOfRangeAndReadsNeverFail) {
    const std::int64_t kMax = INT64_MAX;
    const std::string big = account(s2, "Big", "RUB");
    op(big, kMax, s2);  // the whole range in one amount: still representable
    const auto events = count("SELECT count(*) FROM sync_event");
    struct Case {
        const char* what;
        std::function<void()> write;
    } cases[] = {
        {"another income", [&] { op(big, 1, s2); }},
        {"an expense on the same account", [&] { op(big, -1, s2); }},
        {"an opening balance", [&] { account(s2, "More", "RUB", 1); }},
        {"a transfer into the book",
         [&] {
             NewCrossBookTransfer in;
             in.sourceBookId = s1;
             in.targetBookId = s2;
             in.sourceAccountId = a;
             in.targetAccountId = big;
             in.amountMinor = 1;
             in.occurredAt = db::test::kT0;
             createCrossBookTransfer(t.db, ctx(), in);
         }},
    };
    for (const auto& k : cases) {
        EXPECT_THROW(k.write(), AmountOverflowError) << k.what;
    }
    EXPECT_EQ(count("SELECT count(*) FROM sync_event"), events);
    EXPECT_EQ(balance(big), kMax);
    EXPECT_EQ(bookFigures(t.db, s2).totalBalanceMinor, kMax);

    // Rows that reached the file around the checks (a sync, an older version) in an order
    // whose running sum leaves the range: the screens still read, at the limit.
    for (std::int64_t v : {kMax, std::int64_t{3}, std::int64_t{-5}, kMax}) {
        t.db.run(
            "INSERT INTO \"transaction\" (id, book_id, account_id, kind, amount_minor, currency, "
            "occurred_at, created_at, updated_at, hlc, device_id) VALUES (?, ?, ?, ?, ?, 'RUB', "
            "0, 0, 0, 'h', 'd')",
            {t.db.newId(), s1, b, std::string(v < 0 ? "expense" : "income"), v});
    }
    // The derived totals hold a sum past the range as the limit itself, so the figures
    // land at the limit less the small amounts after it — never negative, never failing.
    EXPECT_GE(sumBalancesByAccount(t.db, s1).at(b), kMax - 5);
    EXPECT_GE(balance(b), kMax - 5);
    EXPECT_GE(bookFigures(t.db, s1).totalBalanceMinor, kMax - 10005);
}

// 730 alternating operations of -1 and +1 minor unit, 365 of each, plus one of -10'000. At rate
// 0,011 each of the 730 small ones falls below one minor unit; storedMinor is their 730 units in
// absolute value, since their signed sum is 0. The rate text may carry spaces and a decimal comma,
// text that is no number is refused, and at rate 2 nothing falls below one unit.
TEST_F(IntegrityFixture, ConversionTellsWhatItRoundsBeforeWriting) {
    for (int i = 0; i < 730; ++i) {
        op(usd, i % 2 == 0 ? -1 : 1);  // 0,01 each: worth 0,00011 at 0.011
    }
    op(usd, -10'000);  // 100,00 → 1,10: rounds as usual
    const ConversionPreview preview = previewAccountConversion(t.db, usd, " 0,011 ");
    EXPECT_EQ(preview.operations, 731);
    EXPECT_EQ(preview.belowOneMinor, 730);
    EXPECT_EQ(preview.storedMinor, 730);
    EXPECT_EQ(preview.exactMinor, 8);  // 730 × 0.011 = 8.03
    EXPECT_THROW(previewAccountConversion(t.db, usd, "abc"), AccountValidationError);
    EXPECT_EQ(previewAccountConversion(t.db, usd, "2").belowOneMinor, 0);
}

// A run that mixes every write of this file; afterwards every balance is its opening
// balance plus its live completed operations, and only the deleted book changed.
TEST_F(IntegrityFixture, BalancesAddUpAfterAMixedRun) {
    // d opens at 1'000 and is touched only by a 50 cross-book transfer from b, so deleting S2
    // later must leave it and S3's log alone.
    const std::string s3 = t.addBook("S3");
    const std::string d = account(s3, "D", "RUB", 1'000);
    const Transfer t1 = transfer(500);
    transfer(200, 2, usd);
    const CrossBookTransfer toS2 = crossBook(300);
    NewCrossBookTransfer toS3;
    toS3.sourceBookId = s1;
    toS3.targetBookId = s3;
    toS3.sourceAccountId = b;
    toS3.targetAccountId = d;
    toS3.amountMinor = 50;
    toS3.occurredAt = db::test::kT0;
    createCrossBookTransfer(t.db, ctx(), toS3);
    op(a, -70);
    op(c, 40, s2);
    // A single-leg amount edit is refused, as in the first test.
    EXPECT_ANY_THROW(updateTransaction(t.db, ctx(), t1.source.id, [] {
        TransactionPatch p;
        p.amountMinor = 7;
        return p;
    }()));
    // Deleting t1's target leg takes the whole transfer, so its 500 no longer counts against a.
    softDeleteTransaction(t.db, ctx(), t1.target.id);
    const Transfer t2 = transfer(120);
    TransferPatch more;
    more.amountSourceMinor = 150;
    // t2 grows from 120 to 150 through its link.
    updateTransfer(t.db, ctx(), t2.link.id, more);
    // A received 7 on a sent 5 within one currency is refused.
    EXPECT_ANY_THROW(transfer(5, 7));

    const auto s1Before = std::vector<std::int64_t>{balance(a), balance(b), balance(usd)};
    const auto s3Before = balance(d);
    const auto s3Events = count("SELECT count(*) FROM sync_event WHERE book_id = ?", {s3});
    archiveBook(t.db, ctx(), s2);
    deleteBook(t.db, ctx(), s2);

    EXPECT_EQ((std::vector<std::int64_t>{balance(a), balance(b), balance(usd)}), s1Before);
    EXPECT_EQ(balance(d), s3Before);
    EXPECT_EQ(count("SELECT count(*) FROM sync_event WHERE book_id = ?", {s3}), s3Events);
    // 10'000 less the 200 sent to usd, the 300 to S2, the 70 expense and the edited 150 transfer;
    // t1 is gone, and the S1 leg of the S2 transfer stays as a plain expense.
    EXPECT_EQ(balance(a), 10'000 - 200 - 300 - 70 - 150);
    EXPECT_EQ(getTransaction(t.db, toS2.source.id)->kind, "expense");
    expectBalancesAddUp(s1);
    expectBalancesAddUp(s3);
}

}  // namespace
}  // namespace zorvik::ledger
