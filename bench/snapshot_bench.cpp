// Snapshot export and restore of a generated book (100 000 and 1 000 000 operations), each
// beside the baseline of one plain batch that deletes and inserts the same operation rows
// in a database without the local layer. Peak memory (the process's maximum resident set)
// is reported as a counter: run one size and one benchmark per process to read it, e.g.
//   zorvik-bench --benchmark_filter='snapshot/restore/1000000'
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "bench/bench_book.h"
#include "bench/bench_support.h"
#include "bench/ledger_generator.h"
#include "dataformat/snapshot_document.h"
#include "dataformat/snapshot_restore.h"
#include "db/local_layer.h"
#include "db/migrations.h"
#include "db/query.h"
#include "host/sql_bridge.h"

namespace {

using namespace zorvik;

struct SnapshotBook {
    bench::ScratchDir dir;
    std::shared_ptr<host::SqlBridge> bridge;
    std::unique_ptr<db::Db> db;
    bench::GeneratedLedger gen;
    dataformat::Bytes blob;
};

// A copy of the shared generated book of that size (bench_book.h), so that restores do not
// change it and no second generator runs beside one already at work: nothing when the
// shared book is not there yet.
SnapshotBook* snapshotBook(benchmark::State& state, bool localLayer) {
    static std::map<std::pair<std::int64_t, bool>, std::unique_ptr<SnapshotBook>> books;
    const std::int64_t operations = state.range(0);
    auto& slot = books[{operations, localLayer}];
    if (!slot) {
        const std::filesystem::path shared = bench::benchBookDir(operations);
        if (!std::filesystem::exists(shared / "generated.txt")) {
            state.SkipWithError("the shared book of this size is not generated yet");
            return nullptr;
        }
        auto book = std::make_unique<SnapshotBook>();
        book->gen = bench::benchBook(operations).gen;
        const std::filesystem::path from = shared / (localLayer ? "local" : "plain");
        for (const char* name : {"zorvik.sqlite", "zorvik.sqlite-wal"}) {
            if (std::filesystem::exists(from / name)) {
                std::filesystem::copy_file(from / name, book->dir.path() / name);
            }
        }
        book->bridge = std::make_shared<host::SqlBridge>(book->dir.path());
        book->bridge->registerMigrations(db::kDatabaseUrl, db::zorvikMigrations());
        book->db = std::make_unique<db::Db>(book->bridge, book->bridge->load(db::kDatabaseUrl));
        if (localLayer) {
            db::ensureLocalLayer(*book->db);
        }
        book->blob = dataformat::serializeBookSnapshot(*book->db, book->gen.bookId,
                                                       dataformat::desktopSnapshotMeta("bench"))
                         .blob;
        slot = std::move(book);
    }
    return slot.get();
}

void reportPeak(benchmark::State& state) {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_SnapshotExport(benchmark::State& state) {
    SnapshotBook* book = snapshotBook(state, true);
    if (book == nullptr) {
        return;
    }
    std::int64_t bytes = 0;
    for (auto _ : state) {
        bytes = dataformat::serializeBookSnapshot(*book->db, book->gen.bookId,
                                                  dataformat::desktopSnapshotMeta("bench"))
                    .compressedBytes;
    }
    state.counters["blob_MB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
    reportPeak(state);
}

void BM_SnapshotRestore(benchmark::State& state) {
    SnapshotBook* book = snapshotBook(state, true);
    if (book == nullptr) {
        return;
    }
    db::WriteContext ctx{"bench", std::nullopt, 1'700'000'000'000,
                         "0000018bcfe56800:0000:bench000"};
    for (auto _ : state) {
        dataformat::RestoreOptions options;
        options.ctx = ctx;
        benchmark::DoNotOptimize(dataformat::restoreBookSnapshot(*book->db, book->blob, options));
    }
    reportPeak(state);
}

// The same operation rows deleted and inserted by one batch of 200-row statements, in a
// database without the local layer: what the restore's writing costs at the least.
void BM_PlainInsertBaseline(benchmark::State& state) {
    SnapshotBook* book = snapshotBook(state, false);
    if (book == nullptr) {
        return;
    }
    const host::ResultSet rows =
        book->db->all("SELECT * FROM \"transaction\" WHERE book_id = ?", {book->gen.bookId});
    std::string head = "INSERT INTO \"transaction\" (";
    for (std::size_t i = 0; i < rows.columns.size(); ++i) {
        head += (i ? ", " : "") + db::quoteIdent(rows.columns[i]);
    }
    head += ") VALUES ";
    for (auto _ : state) {
        state.PauseTiming();
        db::StatementList statements{
            {"DELETE FROM \"transaction\" WHERE book_id = ?", {book->gen.bookId}}};
        for (std::size_t start = 0; start < rows.rows.size(); start += 200) {
            const std::size_t n = std::min<std::size_t>(200, rows.rows.size() - start);
            db::SqlStatement st{head + db::placeholderRows(n, rows.columns.size()), {}};
            for (std::size_t r = start; r < start + n; ++r) {
                st.params.insert(st.params.end(), rows.rows[r].begin(), rows.rows[r].end());
            }
            statements.push_back(std::move(st));
        }
        state.ResumeTiming();
        book->db->batch(statements);
    }
    reportPeak(state);
}

BENCHMARK(BM_SnapshotExport)
    ->Name("snapshot/export")
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SnapshotRestore)
    ->Name("snapshot/restore")
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainInsertBaseline)
    ->Name("snapshot/plain_insert_baseline")
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
