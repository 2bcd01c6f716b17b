// The SQL bridge against raw sqlite3 prepared statements doing the same inserts
// on the same kind of database (WAL, synchronous NORMAL, foreign keys on).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "host/sql_bridge.h"

namespace {

using zorvik::bench::ScratchDir;
using namespace zorvik::host;

// The table's id is an INTEGER PRIMARY KEY that SQLite fills in, so every insert leaves it out and
// the insert_returning benchmarks read it back.
constexpr const char* kSchema =
    "CREATE TABLE op (id INTEGER PRIMARY KEY, account_id TEXT NOT NULL, amount_minor INTEGER NOT "
    "NULL, "
    "occurred_at INTEGER NOT NULL, description TEXT)";
constexpr const char* kInsert =
    "INSERT INTO op (account_id, amount_minor, occurred_at, description) VALUES (?, ?, ?, ?)";
constexpr int kBatchSize = 10'000;

// Gives the same values that bindRow binds for the same i, so both sides insert identical rows;
// for i = 9 that is "acc-2" (9 % 7), amount -150009 and a time 9 × 60 000 = 540 000 past the base.
SqlValues rowValues(std::int64_t i) {
    return {SqlValue{std::string("acc-") + std::to_string(i % 7)}, SqlValue{-150000 - i},
            SqlValue{1'700'000'000'000 + i * 60'000}, SqlValue{std::string("Кофе с собой")}};
}

sqlite3* openRaw(const std::filesystem::path& file) {
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_exec(
        db, "PRAGMA foreign_keys = ON; PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL;",
        nullptr, nullptr, nullptr);
    sqlite3_busy_timeout(db, 5000);
    sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr);
    return db;
}

void bindRow(sqlite3_stmt* stmt, std::int64_t i) {
    const std::string account = std::string("acc-") + std::to_string(i % 7);
    // SQLITE_TRANSIENT makes SQLite copy the text, which is needed because `account` is destroyed
    // when bindRow returns, before sqlite3_step reads the binding.
    sqlite3_bind_text(stmt, 1, account.c_str(), static_cast<int>(account.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(stmt, 2, -150000 - i);
    sqlite3_bind_int64(stmt, 3, 1'700'000'000'000 + i * 60'000);
    sqlite3_bind_text(stmt, 4, "Кофе с собой", -1, SQLITE_TRANSIENT);
}

void BM_SingleInsert_ours(benchmark::State& state) {
    ScratchDir dir;
    SqlBridge bridge(dir.path());
    // The database is loaded under the same URL that every later call names, and the table is
    // created before the timed loop.
    bridge.load("sqlite:b.sqlite");
    bridge.execute("sqlite:b.sqlite", kSchema);
    std::int64_t i = 0;
    for (auto _ : state) {
        // Each iteration uses a new i, so the rows differ from one another.
        bridge.execute("sqlite:b.sqlite", kInsert, rowValues(i++));
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_SingleInsert_baseline(benchmark::State& state) {
    ScratchDir dir;
    sqlite3* db = openRaw(dir.path() / "b.sqlite");
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, kInsert, -1, &stmt, nullptr);
    std::int64_t i = 0;
    for (auto _ : state) {
        bindRow(stmt, i++);
        // Without a BEGIN, SQLite runs each step in autocommit mode, so every row is its own
        // transaction.
        sqlite3_step(stmt);
        // The reset lets the same prepared statement be stepped again; the next bindRow overwrites
        // the old bindings.
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations());
}

void BM_Batch10k_ours(benchmark::State& state) {
    ScratchDir dir;
    SqlBridge bridge(dir.path());
    bridge.load("sqlite:b.sqlite");
    bridge.execute("sqlite:b.sqlite", kSchema);
    std::vector<BatchStatement> statements;
    statements.reserve(kBatchSize);
    // The 10 000 statements are built before timing, so only executeBatch is measured; every
    // iteration inserts the same rows 0 to 9 999 with new ids.
    for (int i = 0; i < kBatchSize; ++i) {
        statements.push_back({kInsert, rowValues(i)});
    }
    for (auto _ : state) {
        bridge.executeBatch("sqlite:b.sqlite", statements);
    }
    // Counts rows rather than batches, so the throughput compares with single_insert per row.
    state.SetItemsProcessed(state.iterations() * kBatchSize);
}

void BM_Batch10k_baseline(benchmark::State& state) {
    ScratchDir dir;
    sqlite3* db = openRaw(dir.path() / "b.sqlite");
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, kInsert, -1, &stmt, nullptr);
    for (auto _ : state) {
        // BEGIN IMMEDIATE takes the write lock up front, and all 10 000 rows commit once at
        // COMMIT, the raw counterpart of one batch.
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        for (int i = 0; i < kBatchSize; ++i) {
            bindRow(stmt, i);
            sqlite3_step(stmt);
            sqlite3_reset(stmt);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * kBatchSize);
}

}  // namespace

BENCHMARK(BM_SingleInsert_ours)->Name("sql_bridge/single_insert/ours");
BENCHMARK(BM_SingleInsert_baseline)->Name("sql_bridge/single_insert/baseline");
BENCHMARK(BM_Batch10k_ours)
    ->Name("sql_bridge/batch_10k_inserts/ours")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Batch10k_baseline)
    ->Name("sql_bridge/batch_10k_inserts/baseline")
    ->Unit(benchmark::kMillisecond);

namespace {

// INSERT … RETURNING through `select`: SQLite builds and drops a temporary table per call.
void BM_InsertReturning_ours(benchmark::State& state) {
    ScratchDir dir;
    SqlBridge bridge(dir.path());
    bridge.load("sqlite:b.sqlite");
    bridge.execute("sqlite:b.sqlite", kSchema);
    std::int64_t i = 0;
    // With RETURNING the insert yields a row, which is why the bridge side goes through select
    // rather than execute.
    const std::string sql = std::string(kInsert) + " RETURNING id";
    for (auto _ : state) {
        benchmark::DoNotOptimize(bridge.select("sqlite:b.sqlite", sql, rowValues(i++)));
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_InsertReturning_baseline(benchmark::State& state) {
    ScratchDir dir;
    sqlite3* db = openRaw(dir.path() / "b.sqlite");
    sqlite3_stmt* stmt = nullptr;
    const std::string sql = std::string(kInsert) + " RETURNING id";
    sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr);
    std::int64_t i = 0;
    for (auto _ : state) {
        bindRow(stmt, i++);
        // Steps until no row is left, so the insert runs to completion before the reset.
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            // DoNotOptimize keeps the read of the returned id from being dropped.
            benchmark::DoNotOptimize(sqlite3_column_int64(stmt, 0));
        }
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BM_InsertReturning_ours)->Name("sql_bridge/insert_returning/ours");
BENCHMARK(BM_InsertReturning_baseline)->Name("sql_bridge/insert_returning/baseline");
