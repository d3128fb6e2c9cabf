// Time and peak heap of the nearest-neighbour method on generated wirecenters of about
// 1000 and 3000 populated cells (location files from the wirecenter generator, through
// the raster stage under the default settings), the fast method beside the literal
// transcription. After the runs it prints how many times faster the fast method is on
// each input measured both ways. The literal form takes several seconds at 3000 cells;
// leave it out with --benchmark_filter=-Literal/suburban/3000 when only the fast figures
// matter.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "cluster/nearest_neighbor.h"
#include "generator.h"
#include "raster/raster_stage.h"
#include "reference/nearest_neighbor_literal.h"
#include "run/run_settings.h"
#include "run/wirecenter_run.h"
#include "support/bench_support.h"
#include "support/test_support.h"

namespace {

// Shows nothing, but counts the status blocks: the method shows one a pass.
class QuietView : public wcbench::NullView {
  public:
    void showStatus(const std::vector<std::string>&) override { ++blocks; }
    long blocks = 0;
};

const wcgen::Shape kShapes[] = {wcgen::Shape::urban, wcgen::Shape::suburban, wcgen::Shape::rural};

// The populated cells of a generated wirecenter of the shape, rasterised as a run would.
const wc::CellTable& wirecenter(int shape, int target) {
    static std::map<std::pair<int, int>, wc::CellTable> cache;
    auto it = cache.find({shape, target});
    if (it != cache.end()) return it->second;
    wctest::TempFolder folder;
    wcgen::WirecenterRecipe wanted;
    wanted.seed = 2026;
    wanted.shape = kShapes[shape];
    wanted.targetCells = target;
    wcgen::writeWirecenter(folder.path(), wanted);
    QuietView view;
    wc::WirecenterRun run(view, folder.path(), [] { return 0.0; });
    run.code = wcgen::defaultCode(wanted.shape, wanted.seed);
    run.listLine = run.code + ".in";
    wc::buildRaster(run, wc::RunSettings{});
    return cache[{shape, target}] = run.cells;
}

template <bool Literal>
void nearestNeighbor(benchmark::State& state) {
    const wc::CellTable& cells =
        wirecenter(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    wc::RunSettings settings;
    settings.use_divisive = false;
    settings.use_nearestneighbor = true;
    std::size_t peakBytes = 0;
    long passes = 0;
    int clusters = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QuietView view;
        wc::WirecenterRun run(view, ".", wc::systemClock());
        run.cells = cells;
        wcbench::HeapWatch heap;
        state.ResumeTiming();

        if constexpr (Literal) {
            wcref::runNearestNeighborMethodLiteral(run, settings);
        } else {
            wc::runNearestNeighborMethod(run, settings);
        }

        state.PauseTiming();
        peakBytes = std::max(peakBytes, heap.peakBytes());
        passes = view.blocks;
        clusters = run.clusterCount();
        state.ResumeTiming();
    }
    state.counters["cells"] = cells.size();
    state.counters["passes"] = static_cast<double>(passes);
    state.counters["clusters"] = clusters;
    state.counters["peak_MB"] = static_cast<double>(peakBytes) / (1024.0 * 1024.0);
}

// Keeps the seconds per run of every benchmark so the ratios can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
                seconds[run.benchmark_name()] =
                    run.real_accumulated_time / static_cast<double>(run.iterations);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> seconds;
};

}  // namespace

void shapesAndSizes(benchmark::internal::Benchmark* b) {
    b->ArgNames({"shape", "cells"});
    for (int shape = 0; shape < 3; ++shape) {
        for (int cells : {1000, 3000}) b->Args({shape, cells});
    }
}

BENCHMARK(nearestNeighbor<false>)
    ->Name("NearestNeighbor/Fast")
    ->Apply(shapesAndSizes)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(nearestNeighbor<true>)
    ->Name("NearestNeighbor/Literal")
    ->Args({1, 1000})
    ->ArgNames({"shape", "cells"})
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(nearestNeighbor<true>)
    ->Name("NearestNeighbor/Literal")
    ->Args({1, 3000})
    ->ArgNames({"shape", "cells"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // shape:1 is the suburban wirecenter, the one measured both ways.
    for (const char* size : {"1000", "3000"}) {
        const std::string args = std::string("/shape:1/cells:") + size;
        const std::string fast = "NearestNeighbor/Fast" + args;
        std::string literal = "NearestNeighbor/Literal" + args;
        if (reporter.seconds.count(literal) == 0) {
            // A fixed iteration count adds itself to the name.
            auto it = reporter.seconds.lower_bound(literal + "/");
            if (it != reporter.seconds.end() && it->first.rfind(literal + "/", 0) == 0)
                literal = it->first;
        }
        if (reporter.seconds.count(fast) && reporter.seconds.count(literal)) {
            std::printf("literal / fast, suburban wirecenter of %s cells: %.0fx\n", size,
                        reporter.seconds[literal] / reporter.seconds[fast]);
        }
    }
    return 0;
}
