// Files out of a large book: the operations export of 100 000 operations as XLSX beside the
// same rows as CSV (the writer's cost over plain text), the income and expense book over
// about 50 000 operations, and profit and loss by months over the 1 000 000-operation book
// (grouped SQL per month, the operations never loaded). Peak RSS is reported as a counter.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <string>

#include "bench/bench_book.h"
#include "insights/local_calendar.h"
#include "insights/business_report.h"
#include "io/operations_export.h"
#include "io/report_files.h"

namespace {

using namespace zorvik;

double peakRssMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

io::OperationsExportRequest everything(const bench::BenchBook& b) {
    io::OperationsExportRequest r;
    r.bookId = b.gen.bookId;
    r.nowMs = b.gen.lastOccurredAt;
    return r;
}

void BM_ExportXlsx(benchmark::State& state) {
    auto& b = bench::benchBook(state.range(0));
    const auto rows = io::readExportRows(*b.local, everything(b));
    std::size_t bytes = 0;
    for (auto _ : state) {
        bytes = io::operationsXlsx(rows).size();
    }
    state.counters["rows"] = static_cast<double>(rows.size());
    state.counters["MB"] = static_cast<double>(bytes) / 1e6;
    state.counters["peakRssMB"] = peakRssMb();
}
BENCHMARK(BM_ExportXlsx)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_ExportCsv(benchmark::State& state) {
    auto& b = bench::benchBook(state.range(0));
    const auto rows = io::readExportRows(*b.local, everything(b));
    for (auto _ : state) {
        benchmark::DoNotOptimize(io::operationsCsv(rows));
    }
    state.counters["rows"] = static_cast<double>(rows.size());
}
BENCHMARK(BM_ExportCsv)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(2);

// The read of the export: filters, names and transfer pairs of every row.
void BM_ExportRead(benchmark::State& state) {
    auto& b = bench::benchBook(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(io::readExportRows(*b.local, everything(b)));
    }
}
BENCHMARK(BM_ExportRead)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(2);

insights::ReportRequest reportRequest(const bench::BenchBook& b, const char* id,
                                      std::int64_t span) {
    insights::ReportRequest r;
    r.bookId = b.gen.bookId;
    r.reportId = id;
    r.toAt = b.gen.lastOccurredAt;
    r.fromAt = r.toAt - span;
    r.nowMs = b.gen.lastOccurredAt;
    return r;
}

// Half a year of the million-operation book: about 50 000 operations.
void BM_KudirUsn15HalfYear(benchmark::State& state) {
    auto& b = bench::benchBook(1'000'000);
    b.local->run(
        "UPDATE book SET kind = 'business', tax_regime = 'usn_income_minus_expenses' "
        "WHERE id = ?",
        {b.gen.bookId});
    auto r = reportRequest(b, "kudir-usn15", 182LL * 86'400'000);
    // A register covers one year: start the half-year in the year of its end.
    const auto end = insights::localDateOf(r.toAt);
    r.fromAt = std::max(r.fromAt, insights::localMidnight({end.year, 1, 1}));
    std::size_t rows = 0;
    for (auto _ : state) {
        const auto report = insights::buildBusinessReport(*b.local, r);
        rows = report.sections.front().rows.size();
        benchmark::DoNotOptimize(io::reportXlsx(report));
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["peakRssMB"] = peakRssMb();
}
BENCHMARK(BM_KudirUsn15HalfYear)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_ProfitAndLossByMonths(benchmark::State& state) {
    auto& b = bench::benchBook(state.range(0));
    auto r = reportRequest(b, "pnl", 10LL * 366 * 86'400'000);
    r.params.groupBy = "month";
    for (auto _ : state) {
        benchmark::DoNotOptimize(insights::buildBusinessReport(*b.local, r));
    }
    state.counters["peakRssMB"] = peakRssMb();
}
BENCHMARK(BM_ProfitAndLossByMonths)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
