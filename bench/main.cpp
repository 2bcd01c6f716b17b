// zorvik-bench: every benchmark of the project in one program. Benchmarks named
// ".../ours" and ".../baseline" with the same prefix are paired, and the ratio of
// their times is printed after the run, so figures compare within one run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "bench/open_probe.h"

namespace {

class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred) {
                continue;
            }
            times_[run.benchmark_name()] = run.GetAdjustedRealTime();
        }
    }

    void printRatios() const {
        bool header = false;
        for (const auto& [name, time] : times_) {
            auto pos = name.find("/ours");
            if (pos == std::string::npos) {
                continue;
            }
            std::string baseline = name;
            baseline.replace(pos, 5, "/baseline");
            auto it = times_.find(baseline);
            if (it == times_.end() || it->second <= 0) {
                continue;
            }
            if (!header) {
                std::printf("\nratio (ours / baseline, same run):\n");
                header = true;
            }
            std::printf("  %-60s %.2fx\n", name.substr(0, pos).c_str(), time / it->second);
        }
    }

  private:
    std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--open-probe") {
        return zorvik::bench::runOpenProbe(argc, argv);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
