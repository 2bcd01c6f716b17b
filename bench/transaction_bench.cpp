// Operations: createTransaction (row, event and field clocks in one batch, and the local
// layer's triggers) against a plain insert of the same row into a database without the
// layer; a batch of 10 000 operations (the import path, in bulk and row by row) against
// 10 000 plain inserts in one batch; and every read the screens make — lists, counts and searches,
// aggregates, balances, counterparty statistics — on the shared generated books
// (bench/bench_book.h), each "ours" on the book with the local layer beside its "baseline", the SQL
// it replaced (bench/legacy_reads.h) on the same rows without the layer. Before timing, each pair
// is run once and must answer alike, or the benchmark reports an error.
//
// Only the small cases: zorvik-bench --benchmark_filter='BM_Tx.*/10000$'; the reads at a
// million: --benchmark_filter='BM_Tx.*/1000000$'.
#include <benchmark/benchmark.h>

#include <array>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "bench/bench_book.h"
#include "bench/bench_support.h"
#include "bench/legacy_reads.h"
#include "db/hlc.h"
#include "db/local_layer.h"
#include "db/migrations.h"
#include "db/query.h"
#include "db/write_context.h"
#include "host/sql_bridge.h"
#include "ledger/account.h"
#include "ledger/counterparty.h"
#include "ledger/currency.h"
#include "ledger/transaction.h"
#include "ledger/transaction_aggregates.h"
#include "ledger/transaction_query.h"

namespace {

using namespace zorvik;
using bench::ScratchDir;

constexpr const char* kDeviceId = "018bcfe5-6800-7abc-9def-0123456789ab";
constexpr std::int64_t kMonthMs = 30LL * 86'400'000;
constexpr std::int64_t kYearMs = 365LL * 86'400'000;

std::shared_ptr<host::SqlBridge> makeBridge(const std::filesystem::path& dir) {
    auto bridge = std::make_shared<host::SqlBridge>(dir);
    bridge->registerMigrations(db::kDatabaseUrl, db::zorvikMigrations());
    return bridge;
}

// ---- writes

struct WriteLedger {
    ScratchDir dir;
    std::shared_ptr<host::SqlBridge> bridge = makeBridge(dir.path());
    db::Db db{bridge, bridge->load(db::kDatabaseUrl)};
    db::HybridLogicalClock clock{kDeviceId};
    std::string bookId;
    std::string accountId;

    explicit WriteLedger(bool withLocalLayer) {
        if (withLocalLayer) {
            db::ensureLocalLayer(db);
        }
        auto ctx0 = ctx();
        ledger::ensureSeedCurrencies(db, ctx0);
        bookId = db.newId();
        db.run(
            "INSERT INTO book (id, name, kind, default_currency, created_at, updated_at, hlc, "
            "device_id) VALUES (?, 'Личная', 'personal', 'RUB', ?, ?, ?, ?)",
            {bookId, ctx0.now, ctx0.now, ctx0.hlc, std::string(kDeviceId)});
        accountId = ledger::createAccount(db, ctx(), {bookId, "Карта", "card", "RUB"}).id;
    }

    db::WriteContext ctx() {
        return db::makeWriteContext(kDeviceId, std::nullopt, db.clock(), clock);
    }

    ledger::NewTransaction input(std::int64_t i) const {
        ledger::NewTransaction in;
        in.bookId = bookId;
        in.accountId = accountId;
        in.kind = "expense";
        in.amountMinor = 15'000 + i;
        in.occurredAt = 1'700'000'000'000 + i * 60'000;
        in.description = "Кофе с собой";
        return in;
    }
};

// The row of `in` as createTransaction would insert it.
ledger::Transaction rowOf(const WriteLedger& l, const db::WriteContext& ctx,
                          const ledger::NewTransaction& in) {
    ledger::Transaction row = ledger::newTransactionRow(l.db, ctx);
    row.bookId = in.bookId;
    row.accountId = in.accountId;
    row.kind = in.kind;
    row.amountMinor = -in.amountMinor;
    row.currency = "RUB";
    row.occurredAt = in.occurredAt;
    row.description = in.description;
    return row;
}

void BM_TxCreate_ours(benchmark::State& state) {
    WriteLedger l(true);
    std::int64_t i = 0;
    for (auto _ : state) {
        ledger::createTransaction(l.db, l.ctx(), l.input(i++));
    }
    state.SetItemsProcessed(state.iterations());
}

// The same row as one plain INSERT into a database without the local layer: no
// validation, no event, no field clocks, no derived totals.
void BM_TxCreate_baseline(benchmark::State& state) {
    WriteLedger l(false);
    std::int64_t i = 0;
    for (auto _ : state) {
        auto ctx = l.ctx();
        auto in = l.input(i++);
        ledger::Transaction row = rowOf(l, ctx, in);
        auto statements = ledger::transactionInsertStatements(l.db, ctx, row);
        l.db.run(statements.front().sql, statements.front().params);
    }
    state.SetItemsProcessed(state.iterations());
}

// The floor under createTransaction: its statements alone (the row, its change-log event
// and field clocks) as one batch, without the checks' reads; with the layer's triggers
// and without them. Beside the plain insert (baseline) the three figures split the cost
// into the change log, the layer and the checks.
void runTxStatements(benchmark::State& state, bool withLayer) {
    WriteLedger l(withLayer);
    std::int64_t i = 0;
    for (auto _ : state) {
        auto ctx = l.ctx();
        l.db.batch(ledger::transactionInsertStatements(l.db, ctx, rowOf(l, ctx, l.input(i++))));
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_TxStatementsWithLayer(benchmark::State& state) {
    runTxStatements(state, true);
}

void BM_TxStatementsChangeLogOnly(benchmark::State& state) {
    runTxStatements(state, false);
}

// createTransaction without the local layer. Not a floor: without the layer the check of
// the book's gross sums every operation of the book, so each call costs more than the
// last as the benchmark fills the book.
void BM_TxCreateWithoutLayer(benchmark::State& state) {
    WriteLedger l(false);
    std::int64_t i = 0;
    for (auto _ : state) {
        ledger::createTransaction(l.db, l.ctx(), l.input(i++));
    }
    state.SetItemsProcessed(state.iterations());
}

constexpr std::int64_t kBatchRows = 10'000;

// An import: 10 000 rows of one write context as multi-row inserts with their events and
// field clocks in bulk, in one atomic batch, into the layer's triggers (or, `withLayer`
// false, into a database without the layer: what the change log alone costs).
void runBulkImport(benchmark::State& state, bool withLayer) {
    WriteLedger l(withLayer);
    std::int64_t i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto ctx = l.ctx();
        std::vector<ledger::Transaction> rows;
        rows.reserve(kBatchRows);
        for (std::int64_t k = 0; k < kBatchRows; ++k) {
            auto in = l.input(i++);
            ledger::Transaction row = rowOf(l, ctx, in);
            rows.push_back(std::move(row));
        }
        auto all = ledger::transactionsBulkInsertStatements(l.db, ctx, l.bookId, rows);
        state.ResumeTiming();
        l.db.batch(all);
    }
    state.SetItemsProcessed(state.iterations() * kBatchRows);
}

void BM_TxBatch10k_ours(benchmark::State& state) {
    runBulkImport(state, true);
}

void BM_TxBatch10kWithoutLayer(benchmark::State& state) {
    runBulkImport(state, false);
}

// The same import written row by row: each row's INSERT, event and field clocks as
// statements of their own, each under its own write context.
void BM_TxBatch10kRowByRow(benchmark::State& state) {
    WriteLedger l(true);
    std::int64_t i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        db::StatementList all;
        for (std::int64_t k = 0; k < kBatchRows; ++k) {
            auto ctx = l.ctx();
            auto in = l.input(i++);
            ledger::Transaction row = rowOf(l, ctx, in);
            for (auto& st : ledger::transactionInsertStatements(l.db, ctx, row)) {
                all.push_back(std::move(st));
            }
        }
        state.ResumeTiming();
        l.db.batch(all);
    }
    state.SetItemsProcessed(state.iterations() * kBatchRows);
}

// The same rows as plain INSERTs in one batch, without events or the layer.
void BM_TxBatch10k_baseline(benchmark::State& state) {
    WriteLedger l(false);
    std::int64_t i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        db::StatementList all;
        for (std::int64_t k = 0; k < kBatchRows; ++k) {
            auto ctx = l.ctx();
            auto in = l.input(i++);
            ledger::Transaction row = rowOf(l, ctx, in);
            all.push_back(ledger::transactionInsertStatements(l.db, ctx, row).front());
        }
        state.ResumeTiming();
        l.db.batch(all);
    }
    state.SetItemsProcessed(state.iterations() * kBatchRows);
}

BENCHMARK(BM_TxCreate_ours);
BENCHMARK(BM_TxCreate_baseline);
BENCHMARK(BM_TxCreateWithoutLayer);
BENCHMARK(BM_TxStatementsWithLayer);
BENCHMARK(BM_TxStatementsChangeLogOnly);
BENCHMARK(BM_TxBatch10k_ours)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TxBatch10k_baseline)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TxBatch10kWithoutLayer)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TxBatch10kRowByRow)->Iterations(5)->Unit(benchmark::kMillisecond);

// ---- reads on the shared generated books

using bench::GeneratedLedger;

// Answers written out as text, so that ours and the old SQL compare whatever their type.
std::string describe(std::int64_t v) {
    return std::to_string(v);
}
std::string describe(std::size_t v) {
    return std::to_string(v);
}
std::string describe(const ledger::CountAndSum& v) {
    return describe(v.count) + "/" + describe(v.sumMinor);
}
std::string describe(const ledger::PositiveNegative& v) {
    return describe(v.positiveMinor) + "/" + describe(v.negativeMinor);
}
std::string describe(const ledger::TotalsWithCount& v) {
    return describe(v.positiveMinor) + "/" + describe(v.negativeMinor) + "/" + describe(v.count);
}
std::string describe(const ledger::ActorTotals& v) {
    return describe(v.count) + "/" + describe(v.incomeMinor) + "/" + describe(v.expenseMinor);
}
std::string describe(const ledger::CounterpartyStats& v) {
    return describe(v.txCount) + "/" + describe(v.totalIncomeMinor) + "/" +
           describe(v.totalExpenseMinor);
}
std::string describe(const ledger::MonthTotals& v) {
    return v.month + ":" + describe(v.positiveMinor) + "/" + describe(v.negativeMinor);
}
std::string describe(const ledger::BucketTotals& v) {
    return v.bucket + "@" + describe(v.startAt) + ":" + describe(v.positiveMinor) + "/" +
           describe(v.negativeMinor);
}
std::string describe(const ledger::WeekdayExpense& v) {
    return describe(v.sumAbsMinor) + "/" + describe(v.distinctDates);
}
std::string describe(const ledger::Transaction& v) {
    return v.id;
}
template <typename T>
std::string describe(const std::vector<T>& list) {
    std::string out;
    for (const auto& v : list) {
        out += describe(v) + ";";
    }
    return out;
}
template <typename T, std::size_t N>
std::string describe(const std::array<T, N>& list) {
    std::string out;
    for (const auto& v : list) {
        out += describe(v) + ";";
    }
    return out;
}
template <typename Map>
std::string describeMap(const Map& m) {
    std::map<std::string, std::string> sorted;
    for (const auto& [k, v] : m) {
        sorted[k] = describe(v);
    }
    std::string out;
    for (const auto& [k, v] : sorted) {
        out += k + "=" + v + ";";
    }
    return out;
}
template <typename V>
std::string describe(const std::unordered_map<std::string, V>& m) {
    return describeMap(m);
}
template <typename V>
std::string describe(const std::map<std::string, V>& m) {
    return describeMap(m);
}

using Read = std::function<std::string(const db::Db&, const GeneratedLedger&)>;

void registerRead(const std::string& name, Read ours, Read old) {
    for (std::int64_t n : {std::int64_t{10'000}, std::int64_t{1'000'000}}) {
        const std::string size = std::to_string(n);
        benchmark::RegisterBenchmark((name + "/ours/" + size).c_str(),
                                     [=](benchmark::State& state) {
                                         auto& b = bench::benchBook(n);
                                         if (ours(*b.local, b.gen) != old(*b.plain, b.gen)) {
                                             state.SkipWithError("differs from the old SQL");
                                             return;
                                         }
                                         for (auto _ : state) {
                                             benchmark::DoNotOptimize(ours(*b.local, b.gen));
                                         }
                                     })
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((name + "/baseline/" + size).c_str(),
                                     [=](benchmark::State& state) {
                                         auto& b = bench::benchBook(n);
                                         for (auto _ : state) {
                                             benchmark::DoNotOptimize(old(*b.plain, b.gen));
                                         }
                                     })
            ->Unit(benchmark::kMillisecond);
    }
}

ledger::TransactionFilter firstPage(const GeneratedLedger& g) {
    ledger::TransactionFilter f;
    f.bookId = g.bookId;
    f.limit = ledger::kTransactionPageSize;
    return f;
}
ledger::TransactionFilter withSearch(const GeneratedLedger& g, const char* needle) {
    auto f = firstPage(g);
    f.search = needle;
    return f;
}
ledger::TransactionFilter lastMonth(ledger::TransactionFilter f, const GeneratedLedger& g) {
    f.fromAt = g.lastOccurredAt - kMonthMs;
    f.toAt = g.lastOccurredAt;
    return f;
}
ledger::TimeRange monthRange(const GeneratedLedger& g) {
    return {g.lastOccurredAt - kMonthMs, g.lastOccurredAt};
}

// Needles: common in the generated statements, rare (one of the people), a Latin one
// with accents, one that matches nothing (the worst case of the plain search: every row
// is looked at) and two letters (too short for the trigram index).
struct Needle {
    const char* label;
    const char* text;
};
constexpr Needle kNeedles[] = {{"Common", "кофе"},
                               {"Rare", "алёна"},
                               {"Latin", "crème"},
                               {"NoMatch", "несуществующее"},
                               {"TwoChars", "ёл"}};

// Registers a read whose new and old forms are the same call on two namespaces.
#define READ_PAIR(name, expr)                            \
    registerRead(                                        \
        name,                                            \
        [](const db::Db& db, const GeneratedLedger& g) { \
            namespace NS = ledger;                       \
            return describe(expr);                       \
        },                                               \
        [](const db::Db& db, const GeneratedLedger& g) { \
            namespace NS = bench::legacy;                \
            return describe(expr);                       \
        })

[[maybe_unused]] const bool registeredReads = [] {
    READ_PAIR("BM_TxListFirstPage", NS::listTransactions(db, firstPage(g)));
    READ_PAIR("BM_TxListFirstPageCategory", ([&] {
                  auto f = firstPage(g);
                  f.categoryIds = ledger::categoryFilterIds(db, g.bookId, g.categoryIds.front());
                  return NS::listTransactions(db, f);
              }()));
    for (const auto& n : kNeedles) {
        const std::string label = n.label;
        const char* text = n.text;
        registerRead(
            "BM_TxListSearch" + label,
            [text](const db::Db& db, const GeneratedLedger& g) {
                return describe(ledger::listTransactions(db, withSearch(g, text)));
            },
            [text](const db::Db& db, const GeneratedLedger& g) {
                return describe(bench::legacy::listTransactions(db, withSearch(g, text)));
            });
        registerRead(
            "BM_TxCountSearch" + label,
            [text](const db::Db& db, const GeneratedLedger& g) {
                return describe(ledger::countTransactions(db, withSearch(g, text)));
            },
            [text](const db::Db& db, const GeneratedLedger& g) {
                return describe(bench::legacy::countTransactions(db, withSearch(g, text)));
            });
    }
    READ_PAIR("BM_TxCountSearchCommonMonth",
              NS::countTransactions(db, lastMonth(withSearch(g, "кофе"), g)));
    READ_PAIR("BM_TxCount", NS::countTransactions(db, firstPage(g)));
    READ_PAIR("BM_TxCountMonth", NS::countTransactions(db, lastMonth(firstPage(g), g)));
    READ_PAIR("BM_TxCountAccount", ([&] {
                  auto f = firstPage(g);
                  f.accountId = g.accountIds.front();
                  return NS::countTransactions(db, f);
              }()));
    READ_PAIR("BM_TxSumBalancesByAccount", NS::sumBalancesByAccount(db, g.bookId));
    READ_PAIR("BM_TxCountCompleted", NS::countCompletedTransactions(db, g.bookId));
    READ_PAIR("BM_TxSumByCategoryMonth", NS::sumByCategory(db, g.bookId, monthRange(g)));
    READ_PAIR("BM_TxSumByCategoryAll", NS::sumByCategory(db, g.bookId));
    READ_PAIR("BM_TxLastUsedByCategory", NS::lastUsedByCategory(db, g.bookId));
    READ_PAIR("BM_TxLastUsedByCounterparty", NS::lastUsedByCounterparty(db, g.bookId));
    READ_PAIR("BM_TxSumByCounterpartyAll", NS::sumByCounterparty(db, g.bookId));
    READ_PAIR("BM_TxSumByCounterpartyMonth", NS::sumByCounterparty(db, g.bookId, monthRange(g)));
    READ_PAIR("BM_TxTotalsMonth", NS::totalsExcludingTransfers(db, g.bookId, monthRange(g)));
    READ_PAIR("BM_TxTotalsAll", NS::totalsExcludingTransfers(db, g.bookId));
    READ_PAIR("BM_TxLastMonthsTotals12", NS::lastMonthsTotals(db, g.bookId, 12, g.lastOccurredAt));
    READ_PAIR("BM_TxBucketDaysMonth",
              NS::bucketTotals(db, g.bookId, NS::BucketUnit::Day, g.lastOccurredAt - kMonthMs,
                               g.lastOccurredAt));
    READ_PAIR("BM_TxBucketMonthsYear",
              NS::bucketTotals(db, g.bookId, NS::BucketUnit::Month, g.lastOccurredAt - kYearMs,
                               g.lastOccurredAt));
    READ_PAIR("BM_TxExpenseByWeekdayMonth", NS::expenseByWeekday(db, g.bookId, monthRange(g)));
    READ_PAIR("BM_TxExpenseByWeekdayAll", NS::expenseByWeekday(db, g.bookId));
    READ_PAIR("BM_TxCountByActorAll", NS::countByActor(db, g.bookId));
    READ_PAIR("BM_TxTotalsByActorAll", NS::totalsByActor(db, g.bookId));
    READ_PAIR("BM_TxCounterpartyStatsAll", NS::getCounterpartyStatsByBook(db, g.bookId));
    READ_PAIR("BM_TxCounterpartyStatsMonth",
              NS::getCounterpartyStatsByBook(db, g.bookId,
                                             {g.lastOccurredAt - kMonthMs, g.lastOccurredAt}));
    registerRead(
        "BM_TxOperationYears",
        [](const db::Db& db, const GeneratedLedger& g) {
            return describe(ledger::operationYears(db, g.bookId).size());
        },
        [](const db::Db& db, const GeneratedLedger& g) {
            return describe(ledger::operationYears(db, g.bookId).size());
        });
    return true;
}();

}  // namespace
