// The local layer under writes: after every kind of change the derived totals equal a
// fresh grouping of the operations, every read answers exactly as it does from the
// operations alone, and the search index finds exactly what the plain search finds.
#include "db/local_layer.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "db/db_test_support.h"
#include "ledger/account.h"
#include "ledger/category.h"
#include "ledger/counterparty.h"
#include "ledger/currency.h"
#include "ledger/range_totals.h"
#include "ledger/search_text.h"
#include "ledger/transaction.h"
#include "ledger/transaction_aggregates.h"
#include "ledger/transaction_query.h"
#include "ledger/transfer.h"

namespace zorvik::ledger {
namespace {

using db::test::kT0;
using db::test::TestDb;

// Times in this file are milliseconds, so kHour is 3'600'000 and kDay works out to 86'400'000.
constexpr std::int64_t kHour = 3'600'000;
constexpr std::int64_t kDay = 24 * kHour;

// Each test gets a fresh TestDb with one book. The bookId initializer calls t.addBook, so t must
// stay declared before bookId, because members initialise in declaration order.
struct LocalLayerFixture : ::testing::Test {
    TestDb t;
    std::string bookId = t.addBook("Личная");
    // The account argument of add() indexes this vector, so it takes 0, 1 or 2, and 2 is the USD
    // account.
    std::vector<std::string> accounts;  // two in RUB, one in USD
    // SetUp fills this and counterparties with three entries each. The names mix capitals, ё,
    // accented Latin letters and an underscore, so searches by name meet the same normalisation
    // cases as searches by description.
    std::vector<std::string> categories;
    std::vector<std::string> counterparties;

    void SetUp() override {
        // Seeds the currencies with a fixed context of its own before the accounts that name RUB
        // and USD are created.
        ensureSeedCurrencies(t.db, db::WriteContext{"d", std::nullopt, 0, "h"});
        accounts.push_back(createAccount(t.db, ctx(), {bookId, "Карта", "card", "RUB"}).id);
        accounts.push_back(createAccount(t.db, ctx(), {bookId, "Наличные", "cash", "RUB"}).id);
        accounts.push_back(createAccount(t.db, ctx(), {bookId, "Счёт", "card", "USD"}).id);
        // All three categories are Expense categories; the tests never create an income category.
        for (const char* name : {"Кофейни", "Ёжики", "Café"}) {
            categories.push_back(
                createCategory(t.db, ctx(), {bookId, name, CategoryKind::Expense}).id);
        }
        for (const char* name : {"Кофе Хаус", "Пекарня «Ёлочка»", "ACME_shop"}) {
            counterparties.push_back(
                createCounterparty(t.db, ctx(), NewCounterparty{bookId, name}).id);
        }
    }

    // Each call takes the next context from TestDb, so every single write gets its own. The bulk
    // tests deliberately reuse one context for a whole batch.
    db::WriteContext ctx() { return t.nextCtx(); }

    // Builds a NewTransaction from its arguments and writes it through createTransaction. The
    // amount is passed exactly as given and its sign is left to the ledger. Optional fields left
    // at nullopt mean "not set".
    Transaction add(std::int64_t at, std::int64_t amount, const std::string& kind = "expense",
                    std::optional<std::string> description = std::nullopt,
                    std::optional<std::string> category = std::nullopt,
                    std::optional<std::string> counterparty = std::nullopt, int account = 0) {
        NewTransaction in;
        in.bookId = bookId;
        in.accountId = accounts[static_cast<std::size_t>(account)];
        in.kind = kind;
        in.amountMinor = amount;
        in.occurredAt = at;
        in.description = std::move(description);
        in.categoryId = std::move(category);
        in.counterpartyId = std::move(counterparty);
        return createTransaction(t.db, ctx(), in);
    }

    // Writes straight to the tables, bypassing the ledger functions. The layer's triggers are then
    // the only thing that can keep its totals and search entries in step.
    void sql(const std::string& text, const host::SqlValues& params) { t.db.run(text, params); }

    // A mixed history: creates in both currencies, transfers, edits of amount, sign,
    // date (across days and months), category and counterparty, planned ↔ completed,
    // actors, soft deletes, restores and a hard delete — through the ledger where it
    // has the write, in SQL where only sync or a later module would write.
    void mixedHistory() {
        // A fixed seed makes the history identical on every run. That lets two snapshots of it
        // compare as text.
        std::mt19937 rng(7);
        // pick(n) returns a value in [0, n).
        auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
        // The descriptions differ by case, ё against е, accented letters, the LIKE wildcards % and
        // _, and a double quote. Each of these is a separate search case.
        const char* descriptions[] = {"Кофе с собой", "КОФЕ", "Ёлка новогодняя",   "елка",
                                      "Café Crème",   "CAFÉ", "Скидка 50% на всё", "a_b x_y",
                                      "Цитата \"q\"", "Ещё"};
        std::vector<Transaction> rows;
        for (int i = 0; i < 240; ++i) {
            // Dates spread from kT0 - 200 days to kT0 + 199 days, plus a second within the day.
            // Every seventh row has no millisecond part. For example, i = 0 with pick(400) = 0 and
            // pick(86'400) = 0 lands exactly on kT0 - 200 * kDay.
            const std::int64_t at = kT0 - 200 * kDay + pick(400) * kDay + pick(86'400) * 1000 +
                                    (i % 7 == 0 ? 0 : pick(1000));
            // Expense appears twice, so about half the rows are expenses and a quarter each are
            // income and adjustment.
            const char* kinds[] = {"expense", "expense", "income", "adjustment"};
            std::optional<std::string> description;
            // About two rows in three get a description. The rest keep none, which tests the null
            // case of the normal form.
            if (pick(3) != 0) {
                description = descriptions[pick(10)];
            }
            std::optional<std::string> category;
            if (pick(2) == 0) {
                category = categories[static_cast<std::size_t>(pick(3))];
            }
            std::optional<std::string> counterparty;
            if (pick(2) == 0) {
                counterparty = counterparties[static_cast<std::size_t>(pick(3))];
            }
            // Amounts run from 1 to 100'000. pick(3) also sends rows to the USD account, so totals
            // must keep currencies apart.
            rows.push_back(add(at, 1 + pick(100'000), kinds[pick(4)], description, category,
                               counterparty, pick(3)));
        }
        // Twelve transfers, all from accounts[0] to accounts[1] (both RUB), with amounts 1000 to
        // 1011. Each steps back 13 days and forward an hour; i = 11 gives kT0 - 143 days + 11
        // hours.
        for (int i = 0; i < 12; ++i) {
            NewTransfer tr;
            tr.bookId = bookId;
            tr.sourceAccountId = accounts[0];
            tr.targetAccountId = accounts[1];
            tr.amountSourceMinor = 1000 + i;
            tr.occurredAt = kT0 - i * 13 * kDay + i * kHour;
            createTransfer(t.db, ctx(), tr);
        }
        // Every fifth row (i = 0, 5, …, 235) is edited, 48 rows in all. i / 5 % 9 cycles through
        // the cases, so cases 0 to 2 run six times and cases 3 to 8 five times.
        for (std::size_t i = 0; i < rows.size(); i += 5) {
            const auto& id = rows[i].id;
            switch (i / 5 % 9) {
                case 0: {
                    TransactionPatch p;
                    // A plain amount change moves the row's value between sums without changing
                    // any of its other keys.
                    p.amountMinor = 777 + static_cast<std::int64_t>(i);
                    updateTransaction(t.db, ctx(), id, p);
                    break;
                }
                case 1: {
                    TransactionPatch p;
                    // Flips income to expense and everything else, adjustments included, to
                    // income. The amount is passed as the absolute stored value, and the ledger
                    // sets the sign for the new kind.
                    p.kind = rows[i].kind == "income" ? "expense" : "income";
                    p.amountMinor = std::abs(rows[i].amountMinor);
                    updateTransaction(t.db, ctx(), id, p);
                    break;
                }
                case 2: {
                    TransactionPatch p;
                    // A shift of 37 days and 5 hours carries the row across days and, usually,
                    // into another month.
                    p.occurredAt = rows[i].occurredAt + 37 * kDay + 5 * kHour;
                    updateTransaction(t.db, ctx(), id, p);
                    break;
                }
                case 3: {
                    TransactionPatch p;
                    // Sets a category, an explicitly empty counterparty and a new description in
                    // one patch, so a single update moves the row in the category, counterparty
                    // and search data at once.
                    p.categoryId = std::optional<std::string>(categories[i % 3]);
                    p.counterpartyId = std::optional<std::string>();
                    p.description = std::optional<std::string>("Новое описание кофе");
                    updateTransaction(t.db, ctx(), id, p);
                    break;
                }
                case 4:
                    // The row becomes planned through SQL, since the ledger has no write for it.
                    // Planned rows must then leave the completed totals.
                    sql("UPDATE \"transaction\" SET status = 'planned', expected_at = occurred_at "
                        "WHERE id = ?",
                        {id});
                    break;
                case 5:
                    sql("UPDATE \"transaction\" SET status = 'planned', expected_at = occurred_at "
                        "WHERE id = ?",
                        {id});
                    // Planned and then back to completed on the same row. The two trigger passes
                    // must cancel out exactly.
                    sql("UPDATE \"transaction\" SET status = 'completed', expected_at = NULL "
                        "WHERE id = ?",
                        {id});
                    break;
                case 6:
                    // The soft-deleted rows must drop out of every total and every search.
                    softDeleteTransaction(t.db, ctx(), id);
                    break;
                case 7:
                    softDeleteTransaction(t.db, ctx(), id);
                    // Soft delete followed by a restore done by clearing deleted_at directly. The
                    // row must count again exactly once.
                    sql("UPDATE \"transaction\" SET deleted_at = NULL WHERE id = ?", {id});
                    break;
                case 8:
                    // Case 8 hits i = 40, 85, 130, 175 and 220. The even ones (40, 130, 220) get
                    // member-a and the odd ones get member-b, which the actor reads then show.
                    sql("UPDATE \"transaction\" SET actor_member_id = ? WHERE id = ?",
                        {std::string(i % 2 == 0 ? "member-a" : "member-b"), id});
                    break;
            }
        }
        // rows[1] is not a multiple of five, so it is an unedited row removed outright. Removing
        // it leaves a gap in the rowids.
        sql("DELETE FROM \"transaction\" WHERE id = ?", {rows[1].id});
    }

    // Renders any map as "k=v;" pairs in key order, whatever order the given map iterates in.
    // Values are printed through operator<<. For example, {b:2, a:1} becomes "a=1;b=2;".
    template <typename Map>
    static std::string sorted(const Map& m) {
        std::map<std::string, std::string> s;
        for (const auto& [k, v] : m) {
            std::ostringstream o;
            o << v;
            s[k] = o.str();
        }
        std::string out;
        for (const auto& [k, v] : s) {
            out += k + "=" + v + ";";
        }
        return out;
    }

    // Every read the local layer answers, written out so two answers compare as text.
    std::string snapshot() {
        // Each read appends a labelled line. Two snapshots are equal only when every read gave the
        // same answer.
        std::ostringstream o;
        // An empty TimeRange is open on both ends, and a nullopt end is open on that side. The end
        // kT0 - 17 days + 1 sits one millisecond past a whole day.
        const std::vector<TimeRange> ranges = {
            {},
            {kT0 - 90 * kDay + 3 * kHour, kT0 + 40 * kDay + 5 * kHour},  // odd hours
            {kT0 - 31 * kDay, std::nullopt},
            {std::nullopt, kT0 - 17 * kDay + 1},
            {kT0 + 2 * kHour, kT0 + 20 * kHour},     // inside one day
            {1'698'786'000'000, 1'701'378'000'000},  // November 2023 in UTC+3
        };
        o << "completed " << countCompletedTransactions(t.db, bookId) << "\n";
        // "шелл" matches only descriptions written by the shell test. "%" must match a literal
        // percent sign, not everything.
        for (const char* needle : {"кофе", "ёлка", "crème", "шелл", "%"}) {
            TransactionFilter f;
            f.bookId = bookId;
            f.search = needle;
            // "all" takes planned rows in as well, so the search must cover both statuses.
            f.status = "all";
            o << "search " << needle << " " << countTransactions(t.db, f) << ":";
            for (const auto& tx : listTransactions(t.db, f)) {
                o << " " << tx.id;
            }
            o << "\n";
        }
        o << "lastUsedCp " << sorted(lastUsedByCounterparty(t.db, bookId)) << "\n";
        o << "balances " << sorted(sumBalancesByAccount(t.db, bookId)) << "\n";
        // Each account's balance is read once unbounded and once up to kT0 - 3 days + 7 ms, a cut
        // that falls off a whole second.
        for (const auto& a : accounts) {
            o << "balance " << getAccountBalance(t.db, a) << " "
              << getAccountBalance(t.db, a, kT0 - 3 * kDay + 7) << "\n";
        }
        o << "months ";
        // Twelve monthly totals are asked for, counted back from kT0 + 100 days, so the window
        // reaches past every shifted date.
        for (const auto& m : lastMonthsTotals(t.db, bookId, 12, kT0 + 100 * kDay)) {
            o << m.month << ":" << m.positiveMinor << "/" << m.negativeMinor << " ";
        }
        o << "\n";
        for (const auto& r : ranges) {
            // value_or(-1) prints an open end as -1 so that the label is always two numbers.
            o << "range " << r.fromAt.value_or(-1) << ".." << r.toAt.value_or(-1) << "\n";
            std::map<std::string, std::string> cats;
            // Each category prints as count/sum in minor units.
            for (const auto& [k, v] : sumByCategory(t.db, bookId, r)) {
                cats[k] = std::to_string(v.count) + "/" + std::to_string(v.sumMinor);
            }
            o << " cat " << sorted(cats) << "\n";
            std::map<std::string, std::string> cps;
            for (const auto& [k, v] : sumByCounterparty(t.db, bookId, r)) {
                cps[k] = std::to_string(v.positiveMinor) + "/" + std::to_string(v.negativeMinor);
            }
            o << " cp " << sorted(cps) << "\n";
            StatsRange sr{r.fromAt, r.toAt};
            std::map<std::string, std::string> stats;
            for (const auto& [k, v] : getCounterpartyStatsByBook(t.db, bookId, sr)) {
                stats[k] = std::to_string(v.txCount) + "/" + std::to_string(v.totalIncomeMinor) +
                           "/" + std::to_string(v.totalExpenseMinor);
            }
            o << " stats " << sorted(stats) << "\n";
            auto tot = totalsExcludingTransfers(t.db, bookId, r);
            o << " totals " << tot.positiveMinor << "/" << tot.negativeMinor << "/" << tot.count
              << "\n";
            o << " weekday";
            for (const auto& w : expenseByWeekday(t.db, bookId, r)) {
                o << " " << w.sumAbsMinor << "/" << w.distinctDates;
            }
            o << "\n actors " << sorted(countByActor(t.db, bookId, r));
            std::map<std::string, std::string> actors;
            for (const auto& [k, v] : totalsByActor(t.db, bookId, r)) {
                actors[k] = std::to_string(v.count) + "/" + std::to_string(v.incomeMinor) + "/" +
                            std::to_string(v.expenseMinor);
            }
            o << " " << sorted(actors) << "\n";
            // Buckets are asked for only on ranges closed at both ends, since bucketTotals takes
            // both as plain numbers.
            if (r.fromAt && r.toAt) {
                for (auto unit : {BucketUnit::Day, BucketUnit::Month}) {
                    o << " buckets";
                    for (const auto& b : bucketTotals(t.db, bookId, unit, *r.fromAt, *r.toAt)) {
                        o << " " << b.bucket << "@" << b.startAt << ":" << b.positiveMinor << "/"
                          << b.negativeMinor;
                    }
                    o << "\n";
                }
            }
            // Counts under every status, each with one extra filter. Each filter must give the
            // same count from the layer as from the operations.
            TransactionFilter f;
            f.bookId = bookId;
            f.fromAt = r.fromAt;
            f.toAt = r.toAt;
            for (const char* status : {"completed", "planned", "all"}) {
                f.status = status;
                o << " count " << status << " " << countTransactions(t.db, f);
                // Each filtered count starts from a copy of f, so the filters apply one at a time
                // and never pile up.
                auto byKind = f;
                byKind.kind = "income";
                o << " income " << countTransactions(t.db, byKind);
                auto byAccount = f;
                byAccount.accountId = accounts[1];
                o << " account " << countTransactions(t.db, byAccount);
                auto byCategory = f;
                byCategory.categoryIds = std::vector{categories[0], categories[2]};
                o << " categories " << countTransactions(t.db, byCategory);
                auto byCounterparty = f;
                byCounterparty.counterpartyId = counterparties[1];
                o << " counterparty " << countTransactions(t.db, byCounterparty) << "\n";
            }
        }
        return o.str();
    }
};

// Reads the snapshot with the layer in place, then drops the layer and reads again. The second
// read is answered from the operations alone, and the two texts must match.
TEST_F(LocalLayerFixture, AfterMixedWritesTotalsVerifyAndEveryReadEqualsTheOperations) {
    mixedHistory();
    // verifyLocalLayer returns a list of problem texts, and an empty list means the derived data
    // matches the operations.
    EXPECT_EQ(db::verifyLocalLayer(t.db), std::vector<std::string>{});
    ASSERT_TRUE(db::localLayerReady(t.db));
    const std::string fromLayer = snapshot();
    // After the drop, localLayerReady is false, so the following reads have no derived data to
    // use.
    db::dropLocalLayer(t.db);
    ASSERT_FALSE(db::localLayerReady(t.db));
    const std::string fromOperations = snapshot();
    EXPECT_EQ(fromLayer, fromOperations);
    // The history must reach every part of the snapshot.
    EXPECT_NE(fromLayer.find("member-a"), std::string::npos);
    EXPECT_NE(fromLayer.find("count planned "), std::string::npos);
}

// Random sequences of every write — creates, bulk imports, edits of each column that
// moves a row between totals, planned ↔ completed, soft deletes, restores and hard
// deletes — keep the derived totals exact after every few steps, for several seeds.
TEST_F(LocalLayerFixture, RandomWriteSequencesKeepEveryDerivedTotalExact) {
    const char* descriptions[] = {"Кофе с собой", "Ёлка", "Café Crème", "a_b 50%"};
    const char* kinds[] = {"expense", "income", "adjustment"};
    std::vector<std::string> ids;
    // ids is never cleared, so later seeds edit, delete and restore rows left by earlier seeds in
    // the same database.
    for (unsigned seed : {1u, 2u, 3u}) {
        std::mt19937 rng(seed);
        // pick(n) with n = 0 would divide by zero. someId is safe only because action 0 is forced
        // while ids is empty, and ids never shrinks afterwards.
        auto pick = [&rng](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
        auto someId = [&] { return ids[pick(ids.size())]; };
        // A hard-deleted id may be picked again; the edit of a missing row is refused.
        auto edit = [&](const TransactionPatch& p) {
            try {
                updateTransaction(t.db, ctx(), someId(), p);
            } catch (const TransactionNotFoundError&) {
            }
        };
        for (int step = 1; step <= 120; ++step) {
            // Actions 0 to 9 are equally likely once rows exist. Action 9, the else branch, is a
            // hard delete.
            const std::size_t action = ids.empty() ? 0 : pick(10);
            // A date within kT0 ± 60 days at a random millisecond of its day. The bulk rows and
            // the date edits reuse it.
            const std::int64_t at = kT0 - 60 * kDay + static_cast<std::int64_t>(pick(120)) * kDay +
                                    static_cast<std::int64_t>(pick(86'400'000));
            if (action == 0) {
                std::optional<std::string> category, counterparty;
                if (pick(2) == 0) {
                    category = categories[pick(categories.size())];
                }
                if (pick(2) == 0) {
                    counterparty = counterparties[pick(counterparties.size())];
                }
                ids.push_back(add(at, 1 + static_cast<std::int64_t>(pick(50'000)), kinds[pick(3)],
                                  descriptions[pick(4)], category, counterparty,
                                  static_cast<int>(pick(3)))
                                  .id);
            } else if (action == 1) {
                // One context is shared by every row of the batch, and the bulk test later finds
                // the batch's rows by its hlc.
                auto c = ctx();
                std::vector<Transaction> rows;
                // Between 1 and kBulkInsertRows + 30 rows, so a batch falls on either side of
                // kBulkInsertRows.
                const std::size_t n = 1 + pick(kBulkInsertRows + 30);
                for (std::size_t k = 0; k < n; ++k) {
                    // newTransactionRow supplies the row's own id and fields from the context.
                    // Every field the test cares about is then set by hand.
                    Transaction r = newTransactionRow(t.db, c);
                    r.bookId = bookId;
                    r.accountId = accounts[pick(2)];
                    r.kind = kinds[pick(3)];
                    // The sign is drawn on its own, independent of the kind, so bulk rows carry
                    // both signs under every kind.
                    r.amountMinor =
                        (pick(2) == 0 ? -1 : 1) * (1 + static_cast<std::int64_t>(pick(9'999)));
                    r.currency = "RUB";
                    // Rows of one batch sit an hour apart, starting at `at`.
                    r.occurredAt = at + static_cast<std::int64_t>(k) * kHour;
                    if (pick(3) != 0) {
                        r.description = descriptions[pick(4)];
                    }
                    if (pick(2) == 0) {
                        r.categoryId = categories[pick(categories.size())];
                    }
                    rows.push_back(std::move(r));
                    ids.push_back(rows.back().id);
                }
                // The statements are built first and then run as one batch.
                t.db.batch(transactionsBulkInsertStatements(t.db, c, bookId, rows));
            } else if (action == 2) {
                TransactionPatch p;
                p.amountMinor = 1 + static_cast<std::int64_t>(pick(90'000));
                edit(p);
            } else if (action == 3) {
                TransactionPatch p;
                p.occurredAt = at;
                // Half the time the category is cleared, and otherwise it is set to one of the
                // three.
                p.categoryId = pick(2) == 0 ? std::optional<std::string>()
                                            : std::optional<std::string>(categories[pick(3)]);
                edit(p);
            } else if (action == 4) {
                TransactionPatch p;
                p.counterpartyId = std::optional<std::string>(counterparties[pick(3)]);
                p.description = std::optional<std::string>(descriptions[pick(4)]);
                edit(p);
            } else if (action == 5) {
                // Toggles planned and completed, and sets or clears expected_at to match. The
                // WHERE clause leaves adjustment rows untouched.
                sql("UPDATE \"transaction\" SET status = CASE status WHEN 'planned' THEN "
                    "'completed' ELSE 'planned' END, expected_at = CASE status WHEN 'planned' "
                    "THEN NULL ELSE occurred_at END WHERE id = ? AND kind != 'adjustment'",
                    {someId()});
            } else if (action == 6) {
                softDeleteTransaction(t.db, ctx(), someId());
            } else if (action == 7) {
                sql("UPDATE \"transaction\" SET deleted_at = NULL WHERE id = ?", {someId()});
            } else if (action == 8) {
                // One statement moves a row to the USD account, switches its currency to match,
                // and sets an actor, so the row changes currency, account and actor sums at once.
                sql("UPDATE \"transaction\" SET account_id = ?, currency = 'USD', "
                    "actor_member_id = ? WHERE id = ?",
                    {accounts[2], std::string(pick(2) == 0 ? "member-a" : "member-b"), someId()});
            } else {
                // The id stays in ids, so later steps may pick a row that no longer exists.
                sql("DELETE FROM \"transaction\" WHERE id = ?", {someId()});
            }
            // Checks every 15 steps, 8 times per seed and 24 in all. ASSERT stops at the first
            // mismatch, and the message names the seed and step.
            if (step % 15 == 0) {
                ASSERT_EQ(db::verifyLocalLayer(t.db), std::vector<std::string>{})
                    << "seed " << seed << ", step " << step;
            }
        }
    }
}

// An import in bulk: every row, its event (consecutive seqs) and its field clocks, and
// the derived totals and search index as exact as row by row.
TEST_F(LocalLayerFixture, BulkInsertWritesRowsEventsAndClocksAndKeepsTheLayerExact) {
    // One earlier row, written singly, so the counts below check the offset of 1 and that the
    // batch leaves that row alone.
    add(kT0, 100, "expense", "Кофе");
    // The event count before the batch, so the check after it counts only the batch's events.
    const auto eventsBefore =
        t.scalarInt("SELECT count(*) FROM sync_event WHERE book_id = ?", {bookId});
    auto c = ctx();
    std::vector<Transaction> rows;
    // More than twice kBulkInsertRows, so the batch holds more rows than two multiples of that
    // constant.
    for (std::size_t k = 0; k < 2 * kBulkInsertRows + 7; ++k) {
        Transaction r = newTransactionRow(t.db, c);
        r.bookId = bookId;
        r.accountId = accounts[k % 2];
        // Every third row is income of 1000 + k; the others are expenses of -500. So k = 0 gives
        // income 1000, and k = 1 gives an expense of -500.
        r.kind = k % 3 == 0 ? "income" : "expense";
        r.amountMinor = k % 3 == 0 ? 1000 + static_cast<std::int64_t>(k) : -500;
        r.currency = "RUB";
        r.occurredAt = kT0 + static_cast<std::int64_t>(k) * 7 * kHour;
        // Every fifth row, starting with k = 0, carries a description, so (n + 4) / 5 rows have
        // one. For n = 12 that is k = 0, 5, 10, giving 3.
        r.description = k % 5 == 0 ? std::optional<std::string>("Выписка: Café Crème")
                                   : std::optional<std::string>();
        r.categoryId = categories[k % 3];
        rows.push_back(std::move(r));
    }
    t.db.batch(transactionsBulkInsertStatements(t.db, c, bookId, rows));

    // The +1 is the row added before the batch.
    EXPECT_EQ(t.scalarInt("SELECT count(*) FROM \"transaction\" WHERE book_id = ?", {bookId}),
              static_cast<std::int64_t>(rows.size()) + 1);
    // Exactly one sync event per imported row.
    EXPECT_EQ(t.scalarInt("SELECT count(*) FROM sync_event WHERE book_id = ?", {bookId}),
              eventsBefore + static_cast<std::int64_t>(rows.size()));
    // The batch's events are found by the shared hlc. max - min + 1 equal to the row count means
    // their seqs are consecutive, with no gaps.
    EXPECT_EQ(t.scalarInt("SELECT max(seq) - min(seq) + 1 FROM sync_event WHERE book_id = ? AND "
                          "row_id IN (SELECT id FROM \"transaction\" WHERE hlc = ?)",
                          {bookId, c.hlc}),
              static_cast<std::int64_t>(rows.size()));
    // Each imported row gets a status field clock stamped with the batch's hlc.
    EXPECT_EQ(t.scalarInt("SELECT count(DISTINCT row_id) FROM field_clock WHERE table_name = "
                          "'transaction' AND field_name = 'status' AND hlc = ?",
                          {c.hlc}),
              static_cast<std::int64_t>(rows.size()));
    EXPECT_EQ(db::verifyLocalLayer(t.db), std::vector<std::string>{});
    TransactionFilter f;
    f.bookId = bookId;
    f.search = "crème";
    // "crème" has to match the rows described with "Café Crème" regardless of case.
    EXPECT_EQ(countTransactions(t.db, f), static_cast<std::int64_t>((rows.size() + 4) / 5));

    const std::string fromLayer = snapshot();
    db::dropLocalLayer(t.db);
    EXPECT_EQ(fromLayer, snapshot());

    // A copy of a stored row, given a new id and another book, while the call still names bookId.
    // Building the statements must reject it before anything runs.
    auto other = rows.front();
    other.id = t.db.newId();
    other.bookId = t.addBook("Другая");
    EXPECT_THROW(transactionsBulkInsertStatements(t.db, c, bookId, {other}),
                 TransactionValidationError);
}

// A bulk batch folds its rows in once at the end; statements of the same batch that edit,
// soft delete, restore or hard delete its new rows or older ones are counted exactly once,
// and no trace of the bulk write is left behind, also when the batch fails.
TEST_F(LocalLayerFixture, BulkBatchThatAlsoEditsAndDeletesRowsStaysExact) {
    // Both rows exist before the batch, so the batch's edits of them are measured against totals
    // already counted.
    const Transaction older = add(kT0 - 3 * kDay, 700, "expense", "Кофе", categories[0]);
    const Transaction olderGone = add(kT0 - 2 * kDay, 300, "income");
    auto c = ctx();
    std::vector<Transaction> rows;
    for (std::size_t k = 0; k < kBulkInsertRows + 5; ++k) {
        Transaction r = newTransactionRow(t.db, c);
        r.bookId = bookId;
        r.accountId = accounts[k % 2];
        r.kind = "expense";
        // Amounts run -100, -101, … so every row adds a different value to its sums.
        r.amountMinor = -100 - static_cast<std::int64_t>(k);
        r.currency = "RUB";
        r.occurredAt = kT0 + static_cast<std::int64_t>(k) * 5 * kHour;
        r.categoryId = categories[k % 3];
        rows.push_back(std::move(r));
    }
    rows[3].deletedAt = kT0;  // a row that arrives deleted is never counted
    // Extra statements are appended to the bulk statements, and all of them run in the same batch.
    auto batch = transactionsBulkInsertStatements(t.db, c, bookId, rows);
    // One statement changes amount, date and category together, moving a row between several
    // totals at once.
    const std::string move =
        "UPDATE \"transaction\" SET amount_minor = ?, occurred_at = ?, category_id = ? WHERE "
        "id = ?";
    // Edits rows[0], a row of this same batch, back 40 days to another category and amount.
    batch.push_back({move, {std::int64_t{-999}, kT0 - 40 * kDay, categories[2], rows[0].id}});
    // Moves the older row 9 days forward, to category 1, with a new amount.
    batch.push_back({move, {std::int64_t{-55}, kT0 + 9 * kDay, categories[1], older.id}});
    // A single statement soft deletes one new row and one older row.
    batch.push_back({"UPDATE \"transaction\" SET deleted_at = ? WHERE id IN (?, ?)",
                     {kT0, rows[1].id, olderGone.id}});
    // Restores rows[3], which arrived deleted, so it must be counted from this point on.
    batch.push_back({"UPDATE \"transaction\" SET deleted_at = NULL WHERE id = ?", {rows[3].id}});
    // Removes rows[2], one of the batch's own new rows, within the same batch.
    batch.push_back({"DELETE FROM \"transaction\" WHERE id = ?", {rows[2].id}});
    t.db.batch(batch);

    EXPECT_EQ(db::verifyLocalLayer(t.db), std::vector<std::string>{});
    // The bulk_after mark in local_layer is gone once the batch ends.
    EXPECT_EQ(t.scalarInt("SELECT count(*) FROM local_layer WHERE key = 'bulk_after'", {}), 0);
    // No search entry is left waiting in the queue after the batch.
    EXPECT_EQ(t.scalarInt("SELECT count(*) FROM local_tx_fts_pending", {}), 0);

    // A failing batch rolls the mark back with everything else; later writes count as usual.
    auto failing = transactionsBulkInsertStatements(t.db, ctx(), bookId, {rows[5]});
    EXPECT_THROW(t.db.batch(failing), std::exception);
    // A single write after the failure must be counted as usual.
    add(kT0, 42, "income");
    EXPECT_EQ(t.scalarInt("SELECT count(*) FROM local_layer WHERE key = 'bulk_after'", {}), 0);
    EXPECT_EQ(db::verifyLocalLayer(t.db), std::vector<std::string>{});
}

TEST_F(LocalLayerFixture, VerifyNamesACorruptedRowAndRebuildMendsIt) {
    mixedHistory();
    // Adds 1 to pos_sum of one non-empty local_tx_total row with grain 1 and dim 2. The report is
    // then expected to name месяц and категория for it.
    sql("UPDATE local_tx_total SET pos_sum = pos_sum + 1 WHERE (book_id, grain, dim, status, "
        "period, value, kind, currency) = (SELECT book_id, grain, dim, status, period, value, "
        "kind, currency FROM local_tx_total WHERE grain = 1 AND dim = 2 AND cnt > 0 LIMIT 1)",
        {});
    // One operation loses its search entry, wherever it waits.
    const std::string lost =
        "(SELECT min(rowid) FROM \"transaction\" WHERE description IS NOT NULL)";
    sql("DELETE FROM local_tx_fts WHERE rowid = " + lost, {});
    sql("DELETE FROM local_tx_fts_pending WHERE rowid = " + lost, {});
    auto problems = db::verifyLocalLayer(t.db);
    // Exactly two problems, in order: the totals first, then the search index.
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_NE(problems[0].find("Производные итоги расходятся с операциями"), std::string::npos)
        << problems[0];
    EXPECT_NE(problems[0].find("месяц"), std::string::npos) << problems[0];
    EXPECT_NE(problems[0].find("категория"), std::string::npos) << problems[0];
    EXPECT_NE(problems[1].find("Поисковый индекс"), std::string::npos) << problems[1];

    // The rebuild has to restore both the totals and the lost search entry.
    db::rebuildLocalLayer(t.db);
    EXPECT_EQ(db::verifyLocalLayer(t.db), std::vector<std::string>{});
}

TEST_F(LocalLayerFixture, OpeningRebuildsALayerThatAMigrationOrAnotherVersionLeftBehind) {
    add(kT0, 500, "expense", "Кофе");
    // A migration that rebuilds "transaction" takes its triggers and indexes with it.
    sql("DROP TRIGGER local_tx_total_ai", {});
    EXPECT_FALSE(db::localLayerReady(t.db));
    // ensureLocalLayer returns true when it rebuilt the layer.
    EXPECT_TRUE(db::ensureLocalLayer(t.db));
    // A write after the rebuild must reach the totals through the restored triggers.
    add(kT0 + kDay, 700);
    EXPECT_EQ(db::verifyLocalLayer(t.db), std::vector<std::string>{});
    // The two completed rows, one from before the rebuild and one after.
    EXPECT_EQ(countCompletedTransactions(t.db, bookId), 2);

    // An unknown version makes the next ensure rebuild. A second call then has nothing to do and
    // returns false.
    sql("UPDATE local_layer SET value = '0' WHERE key = 'version'", {});
    EXPECT_TRUE(db::ensureLocalLayer(t.db));
    EXPECT_FALSE(db::ensureLocalLayer(t.db));
    EXPECT_EQ(db::verifyLocalLayer(t.db), std::vector<std::string>{});
}

// The registered text functions give byte for byte what the schema's triggers store,
// on any text: capitals of both alphabets, ё beside е, no description, bytes that are
// not UTF-8.
TEST_F(LocalLayerFixture, TextFunctionsEqualTheStoredNormalForms) {
    // The empty string and the missing description are separate cases here.
    const std::vector<std::optional<std::string>> texts = {
        "ЁЛКА ёлка Елка ЕЛЬ", "ABC xyz Crème CRÈME", "", std::nullopt, "Ъ Ы Ь Э Ю Я А П Р"};
    std::vector<std::string> ids;
    for (const auto& text : texts) {
        ids.push_back(add(kT0, 100, "expense", text).id);
    }
    // Through the schema's update trigger, as a sync apply could write them.
    for (const char* bytes : {"X'D0'", "X'D0D191D1'", "X'D1D091'", "X'C3D081FF'"}) {
        // Each byte string goes through a fresh row made by add(kT0, 100). CAST keeps the bytes as
        // text, exactly as given.
        sql(std::string("UPDATE \"transaction\" SET description = CAST(") + bytes +
                " AS TEXT) WHERE id = ?",
            {add(kT0, 100).id});
    }
    // Counts rows where text_sort_key differs from the stored norm (ё turned into е, null read as
    // '') and rows where text_norm differs from description_norm. IS NOT compares nulls as equal.
    auto row = t.db.get(
        "SELECT count(*), sum(text_sort_key(description) IS NOT replace(coalesce(description_norm, "
        "''), 'ё', 'е')), sum(text_norm(description) IS NOT description_norm) FROM "
        "\"transaction\"");
    ASSERT_TRUE(row);
    // Nine rows: the five texts plus the four byte rows.
    EXPECT_EQ(host::asInt(row->at(0)), 9);
    EXPECT_EQ(host::asInt(row->at(1)), 0);
    EXPECT_EQ(host::asInt(row->at(2)), 0);
}

// A layer of an earlier version keeps its tables and rows: only its triggers and the
// journal's description indexes are replaced, so a large book opens without a rebuild, and
// nothing of it calls a function only this program registers any longer.
TEST_F(LocalLayerFixture, AnEarlierVersionLayerIsUpgradedInPlace) {
    add(kT0, 500, "expense", "Кофе");
    add(kT0 + kDay, 700, "expense", "Чай");
    // What version 5 had: a trigger and the description indexes calling registered
    // functions, and no anchor.
    sql("CREATE TRIGGER local_tx_fts_bulk_ai AFTER INSERT ON \"transaction\" WHEN 0 BEGIN "
        "INSERT INTO local_tx_fts (rowid, description) VALUES (NEW.rowid, "
        "text_norm(NEW.description)); END",
        {});
    // Rebuilds the text index on an expression that calls the registered text_sort_key.
    sql("DROP INDEX local_idx_tx_text", {});
    sql("CREATE INDEX local_idx_tx_text ON \"transaction\" (book_id, status, "
        "text_sort_key(description), occurred_at DESC) WHERE deleted_at IS NULL",
        {});
    sql("DELETE FROM local_layer WHERE key = 'rowid_anchor'", {});
    sql("UPDATE local_layer SET value = '5' WHERE key = 'version'", {});

    // Returns false because the layer was upgraded in place, with no rebuild.
    EXPECT_FALSE(db::ensureLocalLayer(t.db));  // upgraded, not rebuilt
    EXPECT_TRUE(db::localLayerReady(t.db));
    EXPECT_TRUE(db::localSortIndexesPresent(t.db));
    // No schema object's SQL may still call text_norm or text_sort_key after the upgrade.
    EXPECT_EQ(t.scalarInt("SELECT count(*) FROM sqlite_master WHERE sql LIKE '%text_norm(%' OR "
                          "sql LIKE '%text_sort_key(%'"),
              0);
    // A write after the upgrade must still be counted and indexed.
    add(kT0 + 2 * kDay, 900, "expense", "Кофе с собой");
    EXPECT_EQ(db::verifyLocalLayer(t.db), std::vector<std::string>{});
    TransactionFilter f;
    f.bookId = bookId;
    f.search = "кофе";
    // Two rows match: "Кофе" and "Кофе с собой". "Чай" does not.
    EXPECT_EQ(countTransactions(t.db, f), 2);
    EXPECT_FALSE(db::ensureLocalLayer(t.db));
}

TEST_F(LocalLayerFixture, RangeTotalsSplitLocalDaysExactlyAndKeepCurrenciesApart) {
    // Around midnight UTC, as the local days of UTC+3 and UTC−5 cut them.
    const std::int64_t midnight = 1'700'006'400'000;  // 2023-11-15T00:00:00Z
    // Each neighbouring pair straddles a day boundary by one millisecond.
    add(midnight - 3 * kHour - 1, 100);               // 20:59:59.999 on the 14th (UTC)
    add(midnight - 3 * kHour, 200);                   // 21:00 — the 15th in UTC+3
    // This row goes to account 2, so its 400 is counted in USD.
    add(midnight + 5 * kHour - 1, 400, "expense", std::nullopt, std::nullopt, std::nullopt, 2);
    add(midnight + 5 * kHour, 800);
    add(midnight + 21 * kHour - 1, 1600);
    add(midnight + 21 * kHour, 3200);
    struct Case {
        std::int64_t from, to;
        std::int64_t rub, usd;
    };
    // Ranges include their start and exclude their end. In the first case, the 200 at -3 h, the
    // 400 and 800 near +5 h and the 1600 just before +21 h fall inside; the 100 one millisecond
    // early and the 3200 at +21 h fall outside. A range with from equal to to holds nothing.
    const Case cases[] = {
        {midnight - 3 * kHour, midnight + 21 * kHour, -(200 + 800 + 1600), -400},  // UTC+3 day
        {midnight + 5 * kHour, midnight + 29 * kHour, -(800 + 1600 + 3200), 0},    // UTC−5 day
        {midnight - 30 * kDay, midnight + 30 * kDay, -(100 + 200 + 800 + 1600 + 3200), -400},
        {midnight, midnight, 0, 0},
    };
    for (const auto& c : cases) {
        RangeTotalsQuery q;
        q.bookId = bookId;
        q.fromAt = c.from;
        q.toAt = c.to;
        std::map<std::string, std::int64_t> byCurrency;
        for (const auto& r : rangeTotals(t.db, q)) {
            // Positive and negative sums are added per currency. A currency with no row reads as 0
            // through operator[].
            byCurrency[r.currency] += r.positiveMinor + r.negativeMinor;
        }
        EXPECT_EQ(byCurrency["RUB"], c.rub) << c.from << ".." << c.to;
        EXPECT_EQ(byCurrency["USD"], c.usd) << c.from << ".." << c.to;
    }
}

TEST_F(LocalLayerFixture, SearchThroughTheIndexFindsExactlyWhatThePlainSearchFinds) {
    mixedHistory();
    // The needles include padding spaces, mixed case, ё and е, the wildcards, quotes, a one-letter
    // needle and one that matches nothing.
    const std::vector<std::string> needles = {"кофе",    "КОФЕ",
                                              "  КоФе ", "Ёлка",
                                              "ёлка",    "елка",
                                              "Ёж",      "ёлоч",
                                              "café",    "CAFÉ",
                                              "crème",   "50%",
                                              "%",       "_",
                                              "x_y",     "a_b",
                                              "ко",      "ё",
                                              "\"q\"",   "\"",
                                              "ещё",     "еще",
                                              "shop",    "несуществующее",
                                              "1",       "новое описание"};
    auto answers = [&] {
        std::vector<std::string> out;
        for (const auto& n : needles) {
            for (const char* status : {"completed", "all"}) {
                TransactionFilter f;
                f.bookId = bookId;
                f.status = status;
                f.search = n;
                // Only the first 50 rows are listed, while the count covers every match.
                f.limit = 50;
                std::string ids;
                for (const auto& tx : listTransactions(t.db, f)) {
                    ids += tx.id + ",";
                }
                out.push_back(n + " " + status + " " + std::to_string(countTransactions(t.db, f)) +
                              " " + ids);
            }
        }
        return out;
    };
    const auto indexed = answers();
    // Without the layer, the same filters run through the plain search.
    db::dropLocalLayer(t.db);
    const auto plain = answers();
    ASSERT_EQ(indexed.size(), plain.size());
    for (std::size_t i = 0; i < indexed.size(); ++i) {
        // Compares entry by entry, so a failure shows which needle and status differ.
        EXPECT_EQ(indexed[i], plain[i]);
    }
}

// Every page of `f` from the first, `limit` rows at a time, as ids in the listed order.
std::vector<std::string> pagedIds(const db::Db& db, TransactionFilter f, std::int64_t limit) {
    std::vector<std::string> listed;
    f.limit = limit;
    // The 1000-page cap ends the loop even if a cursor never advances.
    for (int page = 0; page < 1'000; ++page) {
        auto rows = listTransactions(db, f);
        for (const auto& r : rows) {
            listed.push_back(r.id);
        }
        // A short page is the last one. A page that is exactly full leads to one more fetch, which
        // may come back empty.
        if (static_cast<std::int64_t>(rows.size()) < limit) {
            break;
        }
        // The next page starts after the last row listed.
        f.cursor = cursorAfter(rows);
    }
    return listed;
}

// The plain search in one statement: every condition in the WHERE, names by joins.
std::vector<std::string> plainSearchIds(const db::Db& db, const TransactionFilter& f) {
    // LEFT JOINs keep rows with no category or counterparty, and the join on book_id ignores names
    // from other books. The status is bound twice so that 'all' disables that condition.
    std::string sql =
        "SELECT t.id FROM \"transaction\" t LEFT JOIN category c ON c.id = t.category_id AND "
        "c.book_id = t.book_id LEFT JOIN counterparty cp ON cp.id = t.counterparty_id AND "
        "cp.book_id = t.book_id WHERE t.book_id = ? AND t.deleted_at IS NULL AND (t.status = ? "
        "OR ? = 'all') AND (t.description_norm LIKE ? ESCAPE '\\' OR c.name_norm LIKE ? "
        "ESCAPE '\\' OR cp.name_norm LIKE ? ESCAPE '\\')";
    // The three LIKEs share one pattern made from the trimmed needle, with backslash as the escape
    // character.
    const std::string pattern = containsLikePattern(trimText(*f.search));
    host::SqlValues params{f.bookId, f.status, f.status, pattern, pattern, pattern};
    if (f.accountId) {
        sql += " AND t.account_id = ?";
        params.push_back(*f.accountId);
    }
    if (f.categoryIds) {
        sql += " AND t.category_id IN (" + db::placeholders(f.categoryIds->size()) + ")";
        params.insert(params.end(), f.categoryIds->begin(), f.categoryIds->end());
    }
    if (f.kind) {
        sql += " AND t.kind = ?";
        params.push_back(*f.kind);
    }
    if (f.fromAt) {
        sql += " AND t.occurred_at >= ?";
        params.push_back(*f.fromAt);
    }
    if (f.toAt) {
        // toAt is exclusive, which matches the range reads above.
        sql += " AND t.occurred_at < ?";
        params.push_back(*f.toAt);
    }
    // Ties on occurred_at break by id in the same direction. This is the order every page of the
    // listing must follow.
    sql += f.order == SortOrder::Desc ? " ORDER BY t.occurred_at DESC, t.id DESC"
                                      : " ORDER BY t.occurred_at ASC, t.id ASC";
    std::vector<std::string> ids;
    for (const auto& r : db.all(sql, params).rows) {
        ids.push_back(host::asText(r[0]));
    }
    return ids;
}

TEST_F(LocalLayerFixture, EverySearchPlanListsAndCountsExactlyThePlainSearch) {
    mixedHistory();
    // Short needles such as "ко", "ё" and "e" are shorter than a trigram.
    const std::vector<std::string> needles = {
        "кофе", "КОФЕ", "ёлка", "елка", "Ё", "café", "crème", "CRÈME", "50%", "%", "_", "x_y", "ко",
        "\"q\"", "shop", "несуществующее", "щщ",
        // at the end of a description: the index pads it so that they begin a trigram
        "фе", "щё", "ё", "e"};
    struct Case {
        const char* name;
        std::function<void(TransactionFilter&)> set;
    };
    // Each filter is applied to a fresh TransactionFilter on top of the book, needle and order.
    const std::vector<Case> filters = {
        {"none", [](TransactionFilter&) {}},
        {"account", [&](TransactionFilter& f) { f.accountId = accounts[1]; }},
        {"categories",
         [&](TransactionFilter& f) {
             f.categoryIds = {categories[0], categories[2]};
         }},
        {"category", [&](TransactionFilter& f) { f.categoryIds = {categories[1]}; }},
        {"kind", [](TransactionFilter& f) { f.kind = "income"; }},
        {"period",
         [](TransactionFilter& f) {
             f.fromAt = kT0 - 120 * kDay;
             f.toAt = kT0 + 30 * kDay;
         }},
        {"business cut", [](TransactionFilter& f) { f.toAt = kT0; }},
        {"account, kind, all statuses",
         [&](TransactionFilter& f) {
             f.accountId = accounts[0];
             f.kind = "expense";
             f.status = "all";
         }},
    };
    // The default plans, then limits that make pages of four come from a short walk (or
    // behind it, from the candidates or from the whole walk) and from a long one.
    const std::vector<SearchPlanLimits> plans = {{}, {0, 6, 1'000'000}, {0, 6, 0}, {0, 1'000, 0}};
    for (const auto& plan : plans) {
        // Holds the plan's limits for this pass of the loop.
        ScopedSearchPlanLimits scoped(plan);
        for (const auto& needle : needles) {
            for (const auto& c : filters) {
                for (SortOrder order : {SortOrder::Desc, SortOrder::Asc}) {
                    TransactionFilter f;
                    f.bookId = bookId;
                    f.search = needle;
                    f.order = order;
                    c.set(f);
                    // The expected ids are computed by one plain statement over exactly the same
                    // filter.
                    const auto expected = plainSearchIds(t.db, f);
                    // Pages of four, so a list of any length crosses several cursor boundaries.
                    // Across 4 plans, 21 needles, 8 filters and 2 orders, that makes 1344 cases.
                    const auto listed = pagedIds(t.db, f, 4);
                    const std::string where = needle + " / " + c.name + " / " +
                                              (order == SortOrder::Desc ? "desc" : "asc") +
                                              " / walk " + std::to_string(plan.walkBudget);
                    EXPECT_EQ(listed, expected) << where;
                    // The count must equal the whole plain result, not just the first page.
                    EXPECT_EQ(countTransactions(t.db, f),
                              static_cast<std::int64_t>(expected.size()))
                        << where;
                }
            }
        }
    }
}

TEST_F(LocalLayerFixture, WalkedSearchPagesStayExactWhereDatesRepeatAcrossStretches) {
    // Runs of operations on one instant (an imported statement) longer than a stretch of
    // the walk, single ones between them, and pages that fill in the middle of a stretch.
    std::mt19937 rng(11);
    auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const char* descriptions[] = {"Кофе", "ёлка", "Обед", "кофейня у дома", "Такси"};
    std::int64_t at = kT0 - 90 * kDay;
    for (int run = 0; run < 14; ++run) {
        // Runs 0, 3, 6, 9 and 12 put 25 rows on one instant; the others hold 1 to 4 rows.
        const int rows = run % 3 == 0 ? 25 : 1 + pick(4);
        for (int i = 0; i < rows; ++i) {
            std::optional<std::string> category;
            if (pick(3) == 0) {
                category = categories[static_cast<std::size_t>(pick(3))];
            }
            // pick(2) keeps these rows on the two RUB accounts.
            add(at, 1 + pick(1000), pick(5) == 0 ? "income" : "expense", descriptions[pick(5)],
                category, std::nullopt, pick(2));
        }
        // The next run starts 1 ms later plus 0 to 2 days, so some runs lie only a millisecond
        // apart.
        at += 1 + pick(3) * kDay;
    }
    struct Case {
        const char* name;
        std::function<void(TransactionFilter&)> set;
    };
    const std::vector<Case> filters = {
        {"none", [](TransactionFilter&) {}},
        {"three categories",
         [&](TransactionFilter& f) {
             f.categoryIds = {categories[0], categories[1], categories[2]};
         }},
        {"account, all statuses",
         [&](TransactionFilter& f) {
             f.accountId = accounts[1];
             f.status = "all";
         }},
        {"kind and dates",
         [](TransactionFilter& f) {
             f.kind = "expense";
             f.fromAt = kT0 - 60 * kDay;
             f.toAt = kT0;
         }},
    };
    // No candidates: every page comes from the walk. Stretches of one row, of three, of
    // eight (a run of equal dates spans several) and longer than the book.
    for (std::int64_t walk : {8, 24, 64, 4'000}) {
        // Zero candidates plus the given walk size, as the existing comment sets out.
        ScopedSearchPlanLimits scoped({0, walk, 0});
        for (const char* needle : {"кофе", "ёл", "такси"}) {
            for (const auto& c : filters) {
                for (SortOrder order : {SortOrder::Desc, SortOrder::Asc}) {
                    // Page sizes 3 and 7 place page edges at different points inside the runs of
                    // 25.
                    for (std::int64_t limit : {3, 7}) {
                        TransactionFilter f;
                        f.bookId = bookId;
                        f.search = needle;
                        f.order = order;
                        c.set(f);
                        const auto expected = plainSearchIds(t.db, f);
                        EXPECT_EQ(pagedIds(t.db, f, limit), expected)
                            << needle << " / " << c.name << " / "
                            << (order == SortOrder::Desc ? "desc" : "asc") << " / page " << limit
                            << " / walk " << walk;
                    }
                }
            }
        }
    }
}

TEST_F(LocalLayerFixture, SearchKeepsYoAndYeApartAndFollowsEditedDescriptions) {
    // The rows differ only by ё against е and by one millisecond.
    auto tree = add(kT0, 100, "expense", "Ёлка новогодняя");
    auto plain = add(kT0 + 1, 100, "expense", "Елка искусственная");
    TransactionFilter f;
    f.bookId = bookId;
    // A ё needle finds only the ё spelling, while case is folded: "ЕЛКА" below finds only the е
    // row.
    f.search = "ёлка";
    auto found = listTransactions(t.db, f);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].id, tree.id);
    f.search = "ЕЛКА";
    found = listTransactions(t.db, f);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].id, plain.id);

    TransactionPatch p;
    p.description = std::optional<std::string>("Подарки");
    // After the description is replaced, the old word no longer finds the row and a prefix of the
    // new one does.
    updateTransaction(t.db, ctx(), tree.id, p);
    f.search = "ёлка";
    EXPECT_EQ(countTransactions(t.db, f), 0);
    f.search = "подарк";
    EXPECT_EQ(countTransactions(t.db, f), 1);
}

// Single writes queue their search entries and the index takes them in groups; a search
// sees queued and indexed operations alike, and edits and deletes reach both.
TEST_F(LocalLayerFixture, QueuedSearchEntriesAreFoundEditedAndDeletedLikeIndexedOnes) {
    std::vector<Transaction> rows;
    // Even rows read "Кофейня №i" and odd rows "Аптека №i", each written singly.
    for (int i = 0; i < 40; ++i) {
        rows.push_back(add(kT0 + i * kHour, 100 + i, "expense",
                           (i % 2 == 0 ? "Кофейня №" : "Аптека №") + std::to_string(i)));
    }
    auto count = [&](const std::string& table) {
        auto row = t.db.get("SELECT count(*) FROM " + table);
        return row ? host::asInt(row->at(0)) : -1;
    };
    // The queue never holds a whole group: the index took the first ones.
    EXPECT_GT(count("local_tx_fts"), 0);
    EXPECT_GT(count("local_tx_fts_pending"), 0);
    // Each row sits in exactly one of the index and the queue: 40 in total.
    EXPECT_EQ(count("local_tx_fts") + count("local_tx_fts_pending"), 40);
    EXPECT_EQ(db::verifyLocalLayer(t.db), std::vector<std::string>{});

    TransactionFilter f;
    f.bookId = bookId;
    f.search = "кофейня";
    // The 20 even rows, listed and counted alike.
    EXPECT_EQ(countTransactions(t.db, f), 20);
    EXPECT_EQ(listTransactions(t.db, f).size(), 20u);
    f.search = "№39";  // the newest, still queued
    auto found = listTransactions(t.db, f);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].id, rows[39].id);

    // A queued operation renamed, another deleted; then enough writes to take the queue.
    TransactionPatch p;
    p.description = std::optional<std::string>("Булочная");
    // rows[38] is renamed through the ledger, and rows[37] is removed in SQL, both while still
    // queued.
    updateTransaction(t.db, ctx(), rows[38].id, p);
    sql("DELETE FROM \"transaction\" WHERE id = ?", {rows[37].id});
    f.search = "булочная";
    EXPECT_EQ(countTransactions(t.db, f), 1);
    for (int i = 40; i < 72; ++i) {
        add(kT0 + i * kHour, 100, "expense", "Кофейня №" + std::to_string(i));
    }
    // 71 = 40 - 1 deleted + 32 new.
    EXPECT_EQ(count("local_tx_fts") + count("local_tx_fts_pending"), 71);
    EXPECT_EQ(db::verifyLocalLayer(t.db), std::vector<std::string>{});
    found = listTransactions(t.db, f);
    ASSERT_EQ(found.size(), 1u);
    // The search is still "булочная" and still finds rows[38] once its entry has left the queue.
    EXPECT_EQ(found[0].id, rows[38].id);
    f.search = "аптека №37";
    // rows[37] was an odd row, "Аптека №37", and is gone after its hard delete.
    EXPECT_EQ(countTransactions(t.db, f), 0);
    f.search = "кофейня";
    // The 20 even rows minus the renamed rows[38], plus the 32 new ones.
    EXPECT_EQ(countTransactions(t.db, f), 19 + 32);
}

// A normal form changed by hand, on an operation whose search entry waits in the queue and
// on one already indexed: verify names it, and the rebuild brings it back to its text, so
// that the search finds the operation by what it says and by nothing else.
TEST_F(LocalLayerFixture, AHandEditedNormalFormIsNamedByVerifyAndMendedByTheRebuild) {
    std::vector<Transaction> rows;
    for (int i = 0; i < 40; ++i) {
        rows.push_back(add(kT0 + i * kHour, 100 + i, "expense", "Аптека №" + std::to_string(i)));
    }
    const std::string queued = rows.back().id;
    // A precondition: the newest row's entry is still waiting in the queue.
    ASSERT_EQ(t.scalarInt("SELECT count(*) FROM local_tx_fts_pending WHERE rowid = (SELECT rowid "
                          "FROM \"transaction\" WHERE id = ?)",
                          {queued}),
              1);
    // The same corruption is applied once to the queued row and once to the first, indexed row.
    for (const std::string& id : {queued, rows.front().id}) {
        SCOPED_TRACE(id == queued ? "queued" : "indexed");
        // Overwrites the stored normal form directly, so it no longer matches the description.
        sql("UPDATE \"transaction\" SET description_norm = 'подмена' WHERE id = ?", {id});
        const auto problems = db::verifyLocalLayer(t.db);
        ASSERT_FALSE(problems.empty());
        // The report counts one operation with a wrong description_norm.
        EXPECT_NE(problems.front().find("1 операций (description_norm)"), std::string::npos)
            << problems.front();

        db::rebuildLocalLayer(t.db);
        EXPECT_EQ(db::verifyLocalLayer(t.db), std::vector<std::string>{});
        TransactionFilter f;
        f.bookId = bookId;
        f.search = "подмена";
        EXPECT_EQ(countTransactions(t.db, f), 0);
        // Each row is found again by its own number after the rebuild.
        f.search = id == queued ? "№39" : "№0";
        const auto found = listTransactions(t.db, f);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].id, id);
    }
    // A wrong counterparty name_norm is reported as one counterparty.
    sql("UPDATE counterparty SET name_norm = 'x' WHERE id = ?", {counterparties[0]});
    const auto problems = db::verifyLocalLayer(t.db);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("1 контрагентов"), std::string::npos) << problems[0];
    db::rebuildLocalLayer(t.db);
    EXPECT_EQ(db::verifyLocalLayer(t.db), std::vector<std::string>{});
}

// The plain sqlite3 shell, as a user's backup script or database browser would run it. Its
// exit code tells whether any statement failed.
test::ProcessResult shell(const std::filesystem::path& file, const std::string& input) {
    // A shell that stops early must not take the test down with a broken pipe.
    std::signal(SIGPIPE, SIG_IGN);
    // env finds sqlite3 on PATH. The input is fed to it as its statements.
    return test::runProcess("/usr/bin/env", {"sqlite3", file.string()}, input);
}

// A file the program wrote is an ordinary SQLite file: the plain shell checks, vacuums,
// dumps and restores it, and inserts, edits and deletes operations in it — while the
// program has it open, and in a restored copy whose rows the dump numbered afresh. Every
// figure (totals, balances, search) then equals what the operations alone give, and
// verify passes, once the program opens the file again.
TEST_F(LocalLayerFixture, ThePlainShellChecksVacuumsDumpsAndEditsAFileTheProgramWrote) {
    mixedHistory();  // ends with a hard delete: the rows after it lose their numbers in a dump
    // Some search entries are still queued, so the shell works on a file that has pending entries.
    ASSERT_GT(t.scalarInt("SELECT count(*) FROM local_tx_fts_pending"), 0);
    // The path of the file the program has open.
    const auto file = t.bridge->pathOf(db::test::kUrl);
    // `like` is the template the shell copies rows from. `edited` is changed by the shell, and
    // `gone` is removed by it.
    const auto like =
        add(kT0 - 5 * kDay, 1234, "expense", "Кофе навынос", categories[0], counterparties[0], 1);
    const auto edited = add(kT0 - 6 * kDay, 4321, "expense", "Ёлка", categories[1]);
    const auto gone = add(kT0 - 7 * kDay, 777, "income", "Кофе возврат");

    // Edits of a foreign tool while the program holds the file open.
    auto edits = [&](const std::string& suffix, std::int64_t amount) {
        // Copies `like` through a temp table under a new id, with a new amount, a date 40 days
        // earlier and a new description. It then changes `edited`'s amount, clears its category,
        // moves it 33 days later and rewrites its description, all in raw SQL.
        return "CREATE TEMP TABLE c AS SELECT * FROM \"transaction\" WHERE id = '" + like.id +
               "'; UPDATE c SET id = 'shell-" + suffix +
               "', amount_minor = " + std::to_string(amount) +
               ", occurred_at = occurred_at - 40 * 86400000, description = 'Шелл: Кофе и ЁЛКА " +
               suffix + "'; INSERT INTO \"transaction\" SELECT * FROM c; DROP TABLE c;" +
               "UPDATE \"transaction\" SET amount_minor = amount_minor - 5, category_id = NULL, "
               "occurred_at = occurred_at + 33 * 86400000, description = 'Шелл правка " +
               suffix + "' WHERE id = '" + edited.id + "';";
    };
    // A clean check prints exactly "ok" and exits with 0.
    auto r = shell(file, "PRAGMA integrity_check;");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "ok\n") << r.err;
    // The first round of shell edits, plus a delete, a VACUUM and a second check, while the
    // program still holds the file.
    r = shell(file, edits("1", -2500) + "DELETE FROM \"transaction\" WHERE id = '" + gone.id +
                        "'; VACUUM; PRAGMA integrity_check;");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "ok\n") << r.err;
    // The shell's copied row must show up in the reads made with the layer.
    const std::string liveFromLayer = snapshot();
    EXPECT_NE(liveFromLayer.find("shell-1"), std::string::npos);
    EXPECT_EQ(db::verifyLocalLayer(t.db), std::vector<std::string>{});
    EXPECT_FALSE(db::ensureLocalLayer(t.db));  // nothing stale at the next open
    // Dropping the layer must give the same snapshot, and the following ensure rebuilds it and
    // returns true.
    db::dropLocalLayer(t.db);
    EXPECT_EQ(liveFromLayer, snapshot());
    EXPECT_TRUE(db::ensureLocalLayer(t.db));

    // A dump restored into a new file, edited again there, and opened by the program.
    const auto dump = shell(file, ".dump");
    ASSERT_EQ(dump.exitCode, 0) << dump.err;
    test::TempDir other;
    // The copy keeps the original file name under data/database of another directory, where the
    // bridge made below loads it.
    const auto copyDir = other.path() / "data" / "database";
    std::filesystem::create_directories(copyDir);
    const auto copy = copyDir / file.filename();
    // Restores the copy by feeding it the dump.
    r = shell(copy, dump.out);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The second round of edits in the copy, which also removes `like`.
    r = shell(copy, edits("2", -3100) + "DELETE FROM \"transaction\" WHERE id = '" + like.id +
                        "'; PRAGMA integrity_check;");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "ok\n") << r.err;
    const auto maxRowid = "SELECT max(rowid) FROM \"transaction\"";
    // Taken from the original file before switching, so the restored copy's rowids can be compared
    // with it.
    const std::int64_t before = t.scalarInt(maxRowid);

    auto bridge = db::test::TestDb::makeBridge(other.path());
    // From here on t.db is the restored copy.
    t.db = db::Db(bridge, bridge->load(db::test::kUrl), t.clock.fn());
    ASSERT_LT(t.scalarInt(maxRowid), before) << "the restored copy numbers its rows afresh";
    EXPECT_TRUE(db::ensureLocalLayer(t.db));  // its search index named the old numbers
    EXPECT_EQ(db::verifyLocalLayer(t.db), std::vector<std::string>{});
    const std::string fromLayer = snapshot();
    EXPECT_NE(fromLayer.find("shell-2"), std::string::npos);
    // `like` was removed in the copy, so its id must appear nowhere in the reads.
    EXPECT_EQ(fromLayer.find(like.id), std::string::npos);
    db::dropLocalLayer(t.db);
    EXPECT_EQ(fromLayer, snapshot());
}

}  // namespace
}  // namespace zorvik::ledger
