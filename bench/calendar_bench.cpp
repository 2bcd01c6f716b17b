// The journal's calendar read (readCalendarView: day figures of every filtered day, the
// rows the layout shows, the names) on the generated book of 1 000 000 operations, for
// this month (a month grid with the largest row of each day), this year (mini-months)
// and all time (a matrix of years), in UTC and in a zone whose midnights cut the UTC
// days. "baseline" is the plain read a calendar would do without the derived totals:
// every operation of the period, grouped by local day in memory.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "bench/bench_book.h"
#include "insights/operations_calendar.h"

namespace {

using namespace zorvik;

class Zone {
  public:
    explicit Zone(const char* zone) {
        setenv("TZ", zone, 1);
        tzset();
    }
    ~Zone() {
        setenv("TZ", "UTC", 1);
        tzset();
    }
};

insights::CalendarRequest request(const bench::GeneratedLedger& g, const char* period) {
    insights::CalendarRequest r;
    r.bookId = g.bookId;
    r.nowMs = g.lastOccurredAt;
    r.filter.period = {period, "", "", {}};
    return r;
}

std::size_t plainCalendar(const db::Db& db, const insights::CalendarRequest& r) {
    const auto range = insights::operationsFilterRange(r.filter.period, r.nowMs);
    std::string sql =
        "SELECT id, occurred_at, kind, amount_minor, currency, category_id, counterparty_id, "
        "description FROM \"transaction\" WHERE book_id = ? AND status = 'completed' AND "
        "deleted_at IS NULL";
    host::SqlValues params{r.bookId};
    if (range.fromAt) {
        sql += " AND occurred_at >= ?";
        params.push_back(*range.fromAt);
    }
    std::vector<insights::CalendarOperation> ops;
    for (const auto& row : db.all(sql, params).rows) {
        ops.push_back({host::asText(row[0]), host::asInt(row[1]), host::asText(row[2]),
                       host::asInt(row[3]), host::asText(row[4]), std::nullopt, std::nullopt,
                       std::nullopt});
    }
    return insights::dayFlowsOf(ops).size();
}

void registerPair(const char* label, const char* period, const char* zone) {
    const std::int64_t n = 1'000'000;
    const std::string name = std::string("BM_Calendar") + label + (zone[0] == 'U' ? "" : "Msk");
    benchmark::RegisterBenchmark((name + "/ours/" + std::to_string(n)).c_str(),
                                 [=](benchmark::State& state) {
                                     auto& b = bench::benchBook(n);
                                     Zone z(zone);
                                     const auto r = request(b.gen, period);
                                     for (auto _ : state) {
                                         benchmark::DoNotOptimize(insights::readCalendarView(
                                             *b.local, i18n::Language::Ru, r));
                                     }
                                 })
        ->Unit(benchmark::kMillisecond)
        ->MinTime(0.5);
    benchmark::RegisterBenchmark((name + "/baseline/" + std::to_string(n)).c_str(),
                                 [=](benchmark::State& state) {
                                     auto& b = bench::benchBook(n);
                                     Zone z(zone);
                                     const auto r = request(b.gen, period);
                                     for (auto _ : state) {
                                         benchmark::DoNotOptimize(plainCalendar(*b.local, r));
                                     }
                                 })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(2);
}

[[maybe_unused]] const bool registered = [] {
    for (const char* zone : {"UTC", "Europe/Moscow"}) {
        registerPair("ThisMonth", "this-month", zone);
        registerPair("Year", "year", zone);
        registerPair("All", "all", zone);
    }
    return true;
}();

}  // namespace
