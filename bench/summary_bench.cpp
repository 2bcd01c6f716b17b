// The whole summary dashboard (computeSummary: balances, twelve local month buckets,
// the month's category and counterparty sums, the donut, the 20 latest operations and
// the name lookups) on generated books of 10 000 and 1 000 000 operations, at the
// instant of the last generated operation. The summary reads its range sums from the
// local layer's derived totals; "baseline" runs the grouped statements over the operations
// that those totals replace, through raw sqlite3 prepared statements on the same file.
//
// Runs on the shared generated books (bench_book.h). Only the small cases:
// --benchmark_filter='summary/.*/10000/'.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/bench_book.h"
#include "db/local_layer.h"
#include "db/migrations.h"
#include "db/query.h"
#include "host/sql_bridge.h"
#include "insights/local_calendar.h"
#include "insights/summary.h"

namespace {

using namespace zorvik;

struct SummaryLedger {
    std::filesystem::path file;
    db::Db* db = nullptr;
    std::string bookId;
    std::int64_t now = 0;
};

// The shared generated book with its local layer, at the instant of its last operation.
SummaryLedger summaryLedger(std::int64_t operations) {
    auto& b = bench::benchBook(operations);
    return {b.localBridge->pathOf(db::kDatabaseUrl), b.local.get(), b.gen.bookId,
            b.gen.lastOccurredAt};
}

#define LIVE_COMPLETED_IN_RANGE                                                                 \
    " FROM \"transaction\" WHERE book_id = ?1 AND deleted_at IS NULL AND status = 'completed' " \
    "AND occurred_at >= ?2 AND occurred_at < ?3"

// The statements of computeSummary as its modules send them; the range ones run once per
// bucket.
constexpr const char* kBalancesSql =
    "SELECT account_id, sum(amount_minor) FROM \"transaction\" WHERE book_id = ?1 AND "
    "deleted_at IS NULL AND status = 'completed' GROUP BY account_id";
constexpr const char* kFlowSql =
    "SELECT currency, "
    "coalesce(sum(CASE WHEN kind != 'transfer' AND amount_minor > 0 THEN amount_minor END), 0), "
    "coalesce(sum(CASE WHEN kind != 'transfer' AND amount_minor < 0 THEN -amount_minor END), 0), "
    "coalesce(sum(CASE WHEN kind = 'transfer' AND amount_minor > 0 THEN amount_minor END), 0), "
    "coalesce(sum(CASE WHEN kind = 'transfer' AND amount_minor < 0 THEN -amount_minor END), "
    "0)" LIVE_COMPLETED_IN_RANGE " GROUP BY currency ORDER BY currency";
constexpr const char* kCategorySql =
    "SELECT category_id, currency, count(*), sum(amount_minor)" LIVE_COMPLETED_IN_RANGE
    " AND category_id IS NOT NULL GROUP BY category_id, currency";
constexpr const char* kCounterpartySql =
    "SELECT counterparty_id, currency, "
    "coalesce(sum(CASE WHEN amount_minor > 0 THEN amount_minor END), 0), "
    "coalesce(sum(CASE WHEN amount_minor < 0 THEN amount_minor END), 0)" LIVE_COMPLETED_IN_RANGE
    " AND counterparty_id IS NOT NULL GROUP BY counterparty_id, currency";
constexpr const char* kLatestSql =
    "SELECT * FROM \"transaction\" WHERE book_id = ?1 AND deleted_at IS NULL AND status = "
    "'completed' ORDER BY occurred_at DESC, id DESC LIMIT 20";

class RawDb {
  public:
    explicit RawDb(const std::filesystem::path& file) {
        if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            throw std::runtime_error(std::string("raw sqlite3: ") + sqlite3_errmsg(db_));
        }
        for (const char* sql :
             {kBalancesSql, kFlowSql, kCategorySql, kCounterpartySql, kLatestSql}) {
            sqlite3_stmt* s = nullptr;
            if (sqlite3_prepare_v2(db_, sql, -1, &s, nullptr) != SQLITE_OK) {
                throw std::runtime_error(std::string("raw sqlite3: ") + sqlite3_errmsg(db_));
            }
            stmts_[sql] = s;
        }
    }
    ~RawDb() {
        for (auto& [sql, s] : stmts_) {
            sqlite3_finalize(s);
        }
        sqlite3_close(db_);
    }
    RawDb(const RawDb&) = delete;
    RawDb& operator=(const RawDb&) = delete;

    // Steps through every row, summing one column so that nothing is skipped.
    std::int64_t run(const char* sql, const std::string& bookId, std::int64_t from = 0,
                     std::int64_t to = 0) {
        sqlite3_stmt* s = stmts_.at(sql);
        sqlite3_reset(s);
        sqlite3_bind_text(s, 1, bookId.c_str(), static_cast<int>(bookId.size()), SQLITE_TRANSIENT);
        if (sqlite3_bind_parameter_count(s) >= 3) {
            sqlite3_bind_int64(s, 2, from);
            sqlite3_bind_int64(s, 3, to);
        }
        std::int64_t acc = 0;
        while (sqlite3_step(s) == SQLITE_ROW) {
            acc += sqlite3_column_int64(s, sqlite3_column_count(s) - 1);
        }
        return acc;
    }

  private:
    sqlite3* db_ = nullptr;
    std::map<const char*, sqlite3_stmt*> stmts_;
};

void summaryOurs(benchmark::State& state, std::int64_t operations) {
    SummaryLedger l = summaryLedger(operations);
    insights::SummaryOptions o;
    o.nowMs = l.now;
    for (auto _ : state) {
        auto s = insights::computeSummary(*l.db, l.bookId, o);
        benchmark::DoNotOptimize(s.totalBalanceMinor);
    }
}

void summaryRaw(benchmark::State& state, std::int64_t operations) {
    SummaryLedger l = summaryLedger(operations);
    RawDb raw(l.file);
    const insights::LocalDate today = insights::localDateOf(l.now);
    std::vector<std::int64_t> monthStarts;
    for (int i = 11; i >= -1; --i) {
        monthStarts.push_back(insights::localMidnight(insights::firstOfMonthShifted(today, -i)));
    }
    const std::int64_t monthFrom = monthStarts[11];
    const std::int64_t monthTo = monthStarts[12];
    const std::int64_t tomorrow = insights::localMidnight(insights::addDays(today, 1));
    for (auto _ : state) {
        std::int64_t acc = raw.run(kBalancesSql, l.bookId);
        for (int i = 0; i < 12; ++i) {
            acc += raw.run(kFlowSql, l.bookId, monthStarts[i], monthStarts[i + 1]);
        }
        acc += raw.run(kCategorySql, l.bookId, monthFrom, monthTo);
        acc += raw.run(kCounterpartySql, l.bookId, monthFrom, monthTo);
        acc += raw.run(kCategorySql, l.bookId, monthFrom, tomorrow);
        acc += raw.run(kLatestSql, l.bookId);
        benchmark::DoNotOptimize(acc);
    }
}

[[maybe_unused]] const bool registered = [] {
    for (std::int64_t n : {std::int64_t{10'000}, std::int64_t{1'000'000}}) {
        const std::string size = std::to_string(n);
        benchmark::RegisterBenchmark(("summary/whole/" + size + "/ours").c_str(), summaryOurs, n)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("summary/whole/" + size + "/baseline").c_str(), summaryRaw, n)
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

}  // namespace
