// Per-counterparty totals (getCounterpartyStatsByBook) on the shared generated books of
// 10 000 and 1 000 000 operations (bench/bench_book.h), all time and for one month. "ours"
// reads the local layer's derived totals; "baseline" runs the statements the read used
// before the layer through raw sqlite3 on the same rows without it; "naive" (not paired)
// is the plain one-query form that filters on status and reads every table row. Only the
// small cases: --benchmark_filter='counterparty_stats/.*/10000/'.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "bench/bench_book.h"
#include "bench/ledger_generator.h"
#include "bench/legacy_reads.h"
#include "db/migrations.h"
#include "db/query.h"
#include "host/sql_bridge.h"
#include "ledger/counterparty.h"

namespace {

using namespace zorvik;

// Thirty days in milliseconds: 30 × 86 400 000 = 2 592 000 000, the width of the month window that
// ends at the book's last operation.
constexpr std::int64_t kMonthMs = 30LL * 86'400'000;

// Two views of one generated book: the plain file read through raw sqlite3, and the Db with the
// local layer read through the repository.
struct StatsLedger {
    std::filesystem::path plainFile;  // the same rows without the local layer
    // Borrowed from bench::benchBook; StatsLedger neither owns nor frees it.
    db::Db* db = nullptr;             // with it
    std::string bookId;
    // Copied from the generator, which sets it one millisecond after the latest operation, so a
    // window ending here still reaches that operation.
    std::int64_t lastOccurredAt = 0;
};

// The second parameter is ignored: for a given size every call returns the same shared book, so
// ours, baseline and naive all measure identical rows.
StatsLedger statsLedger(std::int64_t operations, int /*plannedEvery*/ = 20) {
    auto& b = bench::benchBook(operations);
    return {b.plainBridge->pathOf(db::kDatabaseUrl), b.local.get(), b.gen.bookId,
            b.gen.lastOccurredAt};
}

// Binds only the book id, as run does when no range is given.
const char* const kAllTimeSql = bench::legacy::kCounterpartyStatsAllTimeSql;
// Takes the window bounds as parameters 2 and 3, after the book id.
const char* const kRangeSql = bench::legacy::kCounterpartyStatsRangeSql;

// One pass with conditional sums that split each counterparty's amounts by sign: amounts 500, −300
// and −200 give count 3, positive sum 500 and negative sum −500.
constexpr const char* kNaiveSql =
    "SELECT counterparty_id, count(*),"
    " sum(CASE WHEN amount_minor > 0 THEN amount_minor ELSE 0 END),"
    " sum(CASE WHEN amount_minor < 0 THEN amount_minor ELSE 0 END)"
    " FROM \"transaction\""
    " WHERE book_id = ? AND deleted_at IS NULL AND status = 'completed'"
    "  AND counterparty_id IS NOT NULL"
    " GROUP BY counterparty_id";

// One read-only connection and one prepared statement, reused across every iteration; copying is
// deleted because the destructor finalizes the statement and closes the connection.
class RawStatement {
  public:
    RawStatement(const std::filesystem::path& file, const char* sql) {
        if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK ||
            sqlite3_prepare_v2(db_, sql, -1, &stmt_, nullptr) != SQLITE_OK) {
            throw std::runtime_error(std::string("raw sqlite3: ") + sqlite3_errmsg(db_));
        }
    }
    ~RawStatement() {
        sqlite3_finalize(stmt_);
        sqlite3_close(db_);
    }
    RawStatement(const RawStatement&) = delete;
    RawStatement& operator=(const RawStatement&) = delete;

    // Returns a std::map keyed by counterparty id, so two results compare entry by entry whatever
    // order the rows came out in.
    std::map<std::string, ledger::CounterpartyStats> run(const std::string& bookId,
                                                         std::optional<std::int64_t> from = {},
                                                         std::optional<std::int64_t> to = {}) {
        // A previous run leaves the statement stepped to its end; resetting rewinds it, and the
        // binds below overwrite the earlier values.
        sqlite3_reset(stmt_);
        // SQLITE_TRANSIENT makes sqlite copy the text, so the binding does not depend on bookId's
        // buffer after the call.
        sqlite3_bind_text(stmt_, 1, bookId.c_str(), static_cast<int>(bookId.size()),
                          SQLITE_TRANSIENT);
        // Only the range statement has parameters 2 and 3; the all-time statements are run with
        // both bounds empty.
        if (from) {
            sqlite3_bind_int64(stmt_, 2, *from);
            sqlite3_bind_int64(stmt_, 3, *to);
        }
        std::map<std::string, ledger::CounterpartyStats> out;
        while (sqlite3_step(stmt_) == SQLITE_ROW) {
            const auto* id = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, 0));
            // Columns in order: counterparty id, then count, positive sum and negative sum, which
            // fill CounterpartyStats in field order.
            out[id] = {sqlite3_column_int64(stmt_, 1), sqlite3_column_int64(stmt_, 2),
                       sqlite3_column_int64(stmt_, 3)};
        }
        return out;
    }

  private:
    sqlite3* db_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
};

std::filesystem::path databaseFile(const StatsLedger& l) {
    return l.plainFile;
}

void allTimeOurs(benchmark::State& state, std::int64_t operations, int plannedEvery) {
    StatsLedger l = statsLedger(operations, plannedEvery);
    for (auto _ : state) {
        benchmark::DoNotOptimize(ledger::getCounterpartyStatsByBook(*l.db, l.bookId).size());
    }
}

// Shared by baseline and naive, which differ only in the SQL text passed in.
void allTimeRaw(benchmark::State& state, std::int64_t operations, int plannedEvery,
                const char* sql) {
    StatsLedger l = statsLedger(operations, plannedEvery);
    RawStatement raw(databaseFile(l), sql);
    // The same answer, or the comparison means nothing.
    if (raw.run(l.bookId) != ledger::getCounterpartyStatsByBook(*l.db, l.bookId)) {
        // Returning without entering the timing loop keeps a mismatched variant from reporting a
        // time.
        state.SkipWithError("raw and repository totals differ");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(raw.run(l.bookId).size());
    }
}

void monthOurs(benchmark::State& state, std::int64_t operations) {
    StatsLedger l = statsLedger(operations);
    // The window runs from one month before the last operation up to it.
    const ledger::StatsRange range{l.lastOccurredAt - kMonthMs, l.lastOccurredAt};
    for (auto _ : state) {
        benchmark::DoNotOptimize(ledger::getCounterpartyStatsByBook(*l.db, l.bookId, range).size());
    }
}

void monthRaw(benchmark::State& state, std::int64_t operations) {
    StatsLedger l = statsLedger(operations);
    // Unlike the all-time variant, the answer is not checked against the repository before timing.
    RawStatement raw(databaseFile(l), kRangeSql);
    const std::int64_t from = l.lastOccurredAt - kMonthMs;
    for (auto _ : state) {
        benchmark::DoNotOptimize(raw.run(l.bookId, from, l.lastOccurredAt).size());
    }
}

// Registers at static initialization: two sizes times five variants gives ten benchmarks, named
// category/window/size/variant so a filter can pick one size.
[[maybe_unused]] const bool registered = [] {
    auto add = [](const std::string& name, auto&&... args) {
        // Every registered case reports in milliseconds.
        benchmark::RegisterBenchmark(name.c_str(), args...)->Unit(benchmark::kMillisecond);
    };
    for (std::int64_t n : {std::int64_t{10'000}, std::int64_t{1'000'000}}) {
        const std::string size = std::to_string(n);
        add("counterparty_stats/all_time/" + size + "/ours", allTimeOurs, n, 20);
        add("counterparty_stats/all_time/" + size + "/baseline", allTimeRaw, n, 20, kAllTimeSql);
        add("counterparty_stats/all_time/" + size + "/naive", allTimeRaw, n, 20, kNaiveSql);
        add("counterparty_stats/month/" + size + "/ours", monthOurs, n);
        add("counterparty_stats/month/" + size + "/baseline", monthRaw, n);
    }
    return true;
}();

}  // namespace
