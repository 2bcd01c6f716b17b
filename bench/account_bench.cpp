// The balance aggregate of the accounts screen on the shared generated books of ten
// thousand and a million operations (from the local layer's derived totals), against the
// query it ran before on a raw sqlite3 connection over the same rows without the layer.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "bench/bench_book.h"
#include "bench/bench_support.h"
#include "bench/ledger_generator.h"
#include "db/migrations.h"
#include "db/query.h"
#include "host/sql_bridge.h"
#include "ledger/account.h"

namespace {

using zorvik::bench::GeneratedLedger;
using zorvik::bench::LedgerShape;
using zorvik::bench::ScratchDir;

// The shared generated books: ours on the copy with the local layer, the raw baseline
// (the query this read ran before the layer) on the copy without it.
struct GeneratedDb {
    zorvik::bench::BenchBook& book;
    zorvik::db::Db* db;
    GeneratedLedger& ledger;
    std::shared_ptr<zorvik::host::SqlBridge> bridge;
};

GeneratedDb generated(std::int64_t operations) {
    auto& b = zorvik::bench::benchBook(operations);
    return {b, b.local.get(), b.gen, b.plainBridge};
}

void BM_SumBalances_ours(benchmark::State& state) {
    GeneratedDb g = generated(state.range(0));
    for (auto _ : state) {
        auto sums = zorvik::ledger::sumBalancesByAccount(*g.db, g.ledger.bookId);
        benchmark::DoNotOptimize(sums);
    }
    state.counters["operations"] = static_cast<double>(state.range(0));
}

void BM_SumBalances_baseline(benchmark::State& state) {
    GeneratedDb g = generated(state.range(0));
    sqlite3* raw = nullptr;
    if (sqlite3_open_v2(g.bridge->pathOf(zorvik::db::kDatabaseUrl).c_str(), &raw,
                        SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        state.SkipWithError("cannot open the generated database");
        return;
    }
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(raw,
                       "SELECT account_id, sum(amount_minor) FROM \"transaction\" "
                       "WHERE book_id = ? AND status = 'completed' AND deleted_at IS NULL "
                       "GROUP BY account_id",
                       -1, &stmt, nullptr);
    for (auto _ : state) {
        sqlite3_bind_text(stmt, 1, g.ledger.bookId.c_str(), -1, SQLITE_STATIC);
        std::int64_t total = 0;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            total += sqlite3_column_int64(stmt, 1);
        }
        sqlite3_reset(stmt);
        benchmark::DoNotOptimize(total);
    }
    sqlite3_finalize(stmt);
    sqlite3_close(raw);
}

}  // namespace

BENCHMARK(BM_SumBalances_ours)
    ->Name("accounts/sum_balances_by_account/ours")
    ->Arg(10'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SumBalances_baseline)
    ->Name("accounts/sum_balances_by_account/baseline")
    ->Arg(10'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond);
