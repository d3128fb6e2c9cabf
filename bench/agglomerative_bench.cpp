// The agglomerative method on generated wirecenters of about 1000 and 3000 populated cells:
// the fast form against the literal transcription, time and peak heap memory of each, and
// at the end the literal form's time over the fast form's on the same input.
//
// Peak memory is the heap in use above what was in use when the method started, counted
// by the replaced global operator new of the benchmark programs.
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "cluster/agglomerative.h"
#include "reference/agglomerative_literal.h"
#include "run/run_settings.h"
#include "run/wirecenter_run.h"
#include "support/agglomerative_support.h"
#include "support/bench_support.h"

namespace {

// The default settings' limits: 18000 feet less a typical spread, 2000 lines.
constexpr int32_t kDistanceLimit = 17300;
constexpr int32_t kLineLimit = 2000;

const wc::CellTable& wirecenter(int cells) {
    static std::map<int, wc::CellTable> made;
    auto it = made.find(cells);
    if (it == made.end()) it = made.emplace(cells, wctest::wirecenterCells(7, cells)).first;
    return it->second;
}

struct Measured {
    double seconds = 0;  // per run, the mean over the iterations
    std::size_t peakBytes = 0;
};
std::map<std::string, Measured> measured;

template <typename Method>
void runMethod(benchmark::State& state, const char* form, Method method) {
    const wc::CellTable& cells = wirecenter(static_cast<int>(state.range(0)));
    wcbench::NullView view;
    wc::RunSettings settings;
    settings.use_aglomerative = true;
    std::size_t peak = 0;
    int32_t clusters = 0;
    std::vector<wc::AgglomerativeStep> trace;
    for (auto _ : state) {
        state.PauseTiming();
        wc::WirecenterRun run(view, ".", wc::systemClock());
        run.cells = cells;
        run.effectiveDistanceLimit = kDistanceLimit;
        run.lineLimit = kLineLimit;
        trace.clear();
        trace.reserve(1 << 16);
        wcbench::HeapWatch heap;
        state.ResumeTiming();
        method(run, settings, &trace);
        state.PauseTiming();
        peak = std::max(peak, heap.peakBytes());
        clusters = run.clusterCount();
        state.ResumeTiming();
    }
    state.counters["cells"] = static_cast<double>(cells.size());
    state.counters["passes"] = static_cast<double>(trace.size() + 1);
    state.counters["clusters"] = clusters;
    state.counters["peak_MB"] = static_cast<double>(peak) / (1024.0 * 1024.0);
    Measured& m = measured[std::string(form) + "/" + std::to_string(state.range(0))];
    m.peakBytes = peak;
    m.seconds = 0;  // filled in from the reporter's figures below
}

void BM_AgglomerativeFast(benchmark::State& state) {
    runMethod(state, "fast", [](wc::WirecenterRun& run, const wc::RunSettings& s,
                                std::vector<wc::AgglomerativeStep>* trace) {
        wc::runAgglomerativeMethod(run, s, trace);
    });
}

void BM_AgglomerativeLiteral(benchmark::State& state) {
    runMethod(state, "literal", [](wc::WirecenterRun& run, const wc::RunSettings& s,
                                   std::vector<wc::AgglomerativeStep>* trace) {
        wcref::runAgglomerativeLiteral(run, s, trace);
    });
}

BENCHMARK(BM_AgglomerativeFast)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AgglomerativeLiteral)->Arg(1000)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_AgglomerativeLiteral)->Arg(3000)->Unit(benchmark::kMillisecond)->Iterations(1);

// Keeps the console output and notes each benchmark's real time per iteration.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.iterations == 0) continue;
            std::string name = run.benchmark_name();
            std::string form = name.find("Literal") != std::string::npos ? "literal" : "fast";
            std::string size = name.substr(name.find('/') + 1);
            size = size.substr(0, size.find('/'));
            measured[form + "/" + size].seconds =
                run.real_accumulated_time / static_cast<double>(run.iterations);
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* size : {"1000", "3000"}) {
        auto fast = measured.find(std::string("fast/") + size);
        auto literal = measured.find(std::string("literal/") + size);
        if (fast == measured.end() || literal == measured.end() || fast->second.seconds <= 0) {
            continue;
        }
        const int n = std::atoi(size);
        const std::size_t L = static_cast<std::size_t>(n + n / 2) + 1;
        std::printf(
            "%s cells: literal %.4f s, fast %.6f s, literal / fast = %.0f; peak heap literal "
            "%.1f MB, fast %.2f MB (fast / literal = %.3f; the literal matrices alone %.1f "
            "MB)\n",
            size, literal->second.seconds, fast->second.seconds,
            literal->second.seconds / fast->second.seconds,
            static_cast<double>(literal->second.peakBytes) / 1048576.0,
            static_cast<double>(fast->second.peakBytes) / 1048576.0,
            static_cast<double>(fast->second.peakBytes) /
                static_cast<double>(std::max<std::size_t>(literal->second.peakBytes, 1)),
            static_cast<double>(L * L * 5) / 1048576.0);
    }
    benchmark::Shutdown();
    return 0;
}
