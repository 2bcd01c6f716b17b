// What a person waits for when the program starts on a large book: open the store, then
// compute the summary and the first journal page with its count, in a fresh process (no
// page cache of ours, the file in the system's cache as on a second start). Each
// iteration runs this program again as a probe (--open-probe) and times it from the fork
// to its exit; the probe's peak resident set comes from the kernel.
//
// "store" opens as the program does (openStore: the local layer and the statistics
// check). The first open of a book never analysed pays the statistics once: reported as
// first_open_s and first_rss_MB on a fresh copy of the shared book (zorvik-bench-open-N/).
// "unanalysed" skips the statistics check, so the reads run on the statistics the
// program's build leaves: the plans alone must keep them fast.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_book.h"
#include "bench/open_probe.h"
#include "db/local_layer.h"
#include "db/migrations.h"
#include "db/store.h"
#include "insights/operations_view.h"
#include "insights/summary.h"

namespace zorvik::bench {

int runOpenProbe(int argc, char** argv) {
    if (argc < 6) {
        std::fprintf(stderr, "usage: --open-probe DIR BOOK NOW store|unanalysed\n");
        return 2;
    }
    const std::filesystem::path dir = argv[2];
    const std::string bookId = argv[3];
    const std::int64_t now = std::stoll(argv[4]);
    const bool asProgram = std::strcmp(argv[5], "store") == 0;
    const auto started = std::chrono::steady_clock::now();
    auto bridge = std::make_shared<host::SqlBridge>(dir);
    bridge->registerMigrations(db::kDatabaseUrl, db::zorvikMigrations());
    std::shared_ptr<db::Store> store;
    std::unique_ptr<db::Db> bare;
    if (asProgram) {
        db::StoreOptions options;
        options.bridge = bridge;
        options.configDir = dir / "config";
        store = db::openStore(options);
    } else {
        bare = std::make_unique<db::Db>(bridge, bridge->load(db::kDatabaseUrl));
        db::ensureLocalLayer(*bare);
    }
    const db::Db& db = store ? store->db() : *bare;
    insights::SummaryOptions o;
    o.nowMs = now;
    auto summary = insights::computeSummary(db, bookId, o);
    insights::JournalRequest r;
    r.bookId = bookId;
    r.nowMs = now;
    auto page = insights::readJournalPage(db, r);
    const double s =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("%.6f %zu %lld\n", s, page.rows.size(), static_cast<long long>(page.total));
    std::fflush(stdout);
    // The process ends here as the program's start would have gone on: nothing is closed.
    std::_Exit(summary.bookId.empty() ? 1 : 0);
}

namespace {

namespace fs = std::filesystem;

struct ProbeRun {
    double wallSeconds = 0;   // fork to exit
    double innerSeconds = 0;  // open to the journal page, inside the probe
    double peakRssMb = 0;
};

ProbeRun probe(const fs::path& dir, const GeneratedLedger& gen, const char* mode) {
    int out[2];
    if (pipe(out) != 0) {
        throw std::runtime_error("pipe");
    }
    const auto started = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        const std::string now = std::to_string(gen.lastOccurredAt);
        execl("/proc/self/exe", "zorvik-bench", "--open-probe", dir.c_str(), gen.bookId.c_str(),
              now.c_str(), mode, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    std::string text;
    char buf[256];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) {
        text.append(buf, static_cast<std::size_t>(n));
    }
    close(out[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    ProbeRun run;
    run.wallSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    run.peakRssMb = static_cast<double>(usage.ru_maxrss) / 1024.0;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
        std::sscanf(text.c_str(), "%lf", &run.innerSeconds) != 1) {
        throw std::runtime_error("the open probe failed: " + text);
    }
    return run;
}

void openBench(benchmark::State& state, std::int64_t operations, const char* mode) {
    auto& b = benchBook(operations);
    fs::path dir = benchBookDir(operations) / "local";
    if (std::strcmp(mode, "store") == 0) {
        // A copy: the statistics the first open writes must not reach the shared book.
        dir = fs::temp_directory_path() / ("zorvik-bench-open-" + std::to_string(operations));
        fs::remove_all(dir);
        fs::create_directories(dir);
        b.local->run("PRAGMA wal_checkpoint(TRUNCATE)");
        fs::copy_file(benchBookDir(operations) / "local" / "zorvik.sqlite", dir / "zorvik.sqlite");
        const ProbeRun first = probe(dir, b.gen, mode);
        state.counters["first_open_s"] = first.wallSeconds;
        state.counters["first_rss_MB"] = first.peakRssMb;
    }
    double rss = 0;
    double inner = 0;
    for (auto _ : state) {
        const ProbeRun run = probe(dir, b.gen, mode);
        state.SetIterationTime(run.wallSeconds);
        rss = std::max(rss, run.peakRssMb);
        inner += run.innerSeconds;
    }
    state.counters["peak_rss_MB"] = rss;
    state.counters["inner_s"] =
        inner / static_cast<double>(std::max<std::int64_t>(1, state.iterations()));
}

[[maybe_unused]] const bool registered = [] {
    for (std::int64_t n : {std::int64_t{10'000}, std::int64_t{100'000}, std::int64_t{1'000'000}}) {
        for (const char* mode : {"store", "unanalysed"}) {
            benchmark::RegisterBenchmark(
                ("open/summary_and_journal/" + std::string(mode) + "/" + std::to_string(n)).c_str(),
                openBench, n, mode)
                ->UseManualTime()
                ->Iterations(5)
                ->Unit(benchmark::kMillisecond);
        }
    }
    return true;
}();

}  // namespace
}  // namespace zorvik::bench
