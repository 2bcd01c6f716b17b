/*
 * Checks that the bulk insert statements for many operations give the same rows, sync events and
 * field clocks as the one-by-one insert statements. Both paths only return statements, which the
 * test then runs with db.batch. row() starts each Transaction from newTransactionRow and fills in
 * identical expense fields, differing only in occurredAt. payloads() reads a row's sync event
 * payloads in seq order so the two paths can be compared.
 */
#include "ledger/transaction.h"

#include <gtest/gtest.h>

#include "db/db_test_support.h"
#include "host/sql_value.h"
#include "ledger/account.h"
#include "ledger/currency.h"

namespace zorvik::ledger {
namespace {

using db::test::TestDb;

struct BulkRows : ::testing::Test {
    TestDb t;
    std::string bookId = t.addBook();
    std::string accountId;

    void SetUp() override {
        ensureSeedCurrencies(t.db, ctx());
        accountId = createAccount(t.db, ctx(), {bookId, "Карта", "card", "RUB"}).id;
    }
    // Every call passes the same clock string, so both writers get the same clock input.
    db::WriteContext ctx() { return t.ctx("0000018bcfe56800:0001:devicea1"); }

    Transaction row(std::int64_t at) {
        auto c = ctx();
        Transaction r = newTransactionRow(t.db, c);
        r.bookId = bookId;
        r.accountId = accountId;
        r.kind = "expense";
        r.amountMinor = -100;
        r.currency = "RUB";
        r.occurredAt = at;
        r.description = "Кофе";
        return r;
    }

    std::vector<std::string> payloads(const std::string& rowId) {
        std::vector<std::string> out;
        for (const auto& r :
             t.db.all("SELECT payload FROM sync_event WHERE row_id = ? ORDER BY seq", {rowId})
                 .rows) {
            out.push_back(host::asText(r[0]));
        }
        return out;
    }
};

// Rows past one statement's chunk: every row and one event each, with the payload and
// field clocks the one-by-one writer gives, numbered in row order.
TEST_F(BulkRows, WritesWhatOneByOneWritesInRowOrder) {
    // Written alone first, as the reference for the payload and for the field clock count.
    const Transaction single = row(1);
    t.db.batch(transactionInsertStatements(t.db, ctx(), single));
    const std::int64_t before =
        t.scalarInt("SELECT max(seq) FROM sync_event WHERE book_id = ?", {bookId});
    std::vector<Transaction> rows;
    // kBulkInsertRows + 3 rows spill past one statement's chunk into a second one.
    for (int i = 0; i < static_cast<int>(kBulkInsertRows) + 3; ++i) {
        rows.push_back(row(1000 + i));
    }
    t.db.batch(transactionsBulkInsertStatements(t.db, ctx(), bookId, rows));

    EXPECT_EQ(t.scalarInt("SELECT count(*) FROM \"transaction\" WHERE book_id = ?", {bookId}),
              static_cast<std::int64_t>(rows.size()) + 1);
    // Steps of 101 sample rows across both chunks. Each event's seq is before plus the row's
    // 1-based position, so rows[101] gets before + 102.
    for (std::size_t i = 0; i < rows.size(); i += 101) {
        EXPECT_EQ(t.scalarInt("SELECT seq FROM sync_event WHERE row_id = ?", {rows[i].id}),
                  before + static_cast<std::int64_t>(i) + 1);
        EXPECT_EQ(t.scalarInt("SELECT count(*) FROM field_clock WHERE row_id = ?", {rows[i].id}),
                  t.scalarInt("SELECT count(*) FROM field_clock WHERE row_id = ?", {single.id}));
    }
    // Same payload as the one-by-one event apart from the row's own values.
    auto bulk = Json::parse(payloads(rows.front().id).at(0));
    auto one = Json::parse(payloads(single.id).at(0));
    // occurred_at differs (1000 against 1), so it is copied over before the rest of the payload is
    // compared.
    bulk["occurred_at"] = one["occurred_at"];
    EXPECT_EQ(bulk, one);
    // Both writers must agree on whether description_norm is filled in.
    EXPECT_EQ(t.scalarInt("SELECT description_norm IS NOT NULL FROM \"transaction\" WHERE id = ?",
                          {rows.back().id}),
              t.scalarInt("SELECT description_norm IS NOT NULL FROM \"transaction\" WHERE id = ?",
                          {single.id}));
}

TEST_F(BulkRows, NothingForNoRows) {
    // An empty row list gives no statements at all.
    EXPECT_TRUE(transactionsBulkInsertStatements(t.db, ctx(), bookId, {}).empty());
}

}  // namespace
}  // namespace zorvik::ledger
