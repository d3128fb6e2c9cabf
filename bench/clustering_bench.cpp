// Clustering plus both reassignments on generated wirecenters of about 3000 populated
// cells, the engine's stages and the plain transcriptions side by side. The urban,
// suburban and rural wirecenters come from the generator through the raster stage, as a
// run sees them; "even" is a raster evenly filled with a few lines per cell. Peak memory
// is the heap in use above what was in use when the stages started, counted by the
// replaced global operator new of the benchmark programs.
#include <benchmark/benchmark.h>
#include <algorithm>
#include <filesystem>
#include <map>

#include "cluster/divisive.h"
#include "generator.h"
#include "optimize/reassignment.h"
#include "optimize/second_reassignment.h"
#include "raster/raster_stage.h"
#include "reference/divisive_literal.h"
#include "reference/reassignment_literal.h"
#include "run/cluster_table.h"
#include "run/run_settings.h"
#include "run/wirecenter_run.h"
#include "support/bench_support.h"
#include "support/cluster_support.h"
#include "support/test_support.h"

namespace {

// What the clustering stages start from.
struct Input {
    wc::CellTable cells;
    int32_t limit = 0;
    int32_t lineLimit = 0;
};

Input rasterised(wcgen::Shape shape) {
    wctest::TempFolder folder;
    wcgen::WirecenterRecipe recipe{.seed = 7, .shape = shape, .targetCells = 3000, .code = "BENCH001"};
    wcgen::writeWirecenter(folder.path(), recipe);
    wcbench::NullView view;
    wc::WirecenterRun run(view, folder.path(), [] { return 0.0; });
    run.code = "BENCH001";
    wc::buildRaster(run, wc::RunSettings{});
    return {run.cells, run.effectiveDistanceLimit, run.lineLimit};
}

Input evenlySpread() {
    wctest::CellLayout layout;
    layout.columns = 60;
    layout.rows = 50;
    layout.rasterLength = 500;
    layout.fill = 1.0;
    layout.onCorners = false;
    layout.minLines = 1;
    layout.maxLines = 40;
    return {wctest::generateCells(layout, 7), 17400, 2000};
}

const Input& input(int which) {
    static std::map<int, Input> inputs;
    auto it = inputs.find(which);
    if (it == inputs.end()) {
        Input in = which == 3 ? evenlySpread() : rasterised(static_cast<wcgen::Shape>(which));
        it = inputs.emplace(which, std::move(in)).first;
    }
    return it->second;
}

template <bool Literal>
void runStages(wc::WirecenterRun& run, const wc::RunSettings& settings) {
    if constexpr (Literal) {
        wcref::runDivisiveMethodLiteral(run, settings);
    } else {
        wc::runDivisiveMethod(run, settings);
    }
    run.beginningNoise = wc::computeNoise(run.cells, run.clusters);
    run.currentNoise = run.beginningNoise;
    if constexpr (Literal) {
        wcref::runReassignmentPassesLiteral(run, settings, wc::RecentringRule::First, "");
        wcref::runReassignmentPassesLiteral(run, settings, wc::RecentringRule::Second, "");
    } else {
        wc::runReassignmentPasses(run, settings, wc::RecentringRule::First, "");
        wc::runSecondReassignment(run, settings);
    }
}

// Arguments: the wirecenter (0 urban, 1 suburban, 2 rural, 3 even).
template <bool Literal>
void BM_Clustering(benchmark::State& state) {
    wcbench::NullView view;
    const wc::RunSettings settings;
    const Input& in = input(static_cast<int>(state.range(0)));
    int clusters = 0;
    std::size_t peak = 0;
    int64_t lines = 0;
    for (const wc::RasterCell& c : in.cells) lines += c.lines;
    for (auto _ : state) {
        state.PauseTiming();
        wc::WirecenterRun run(view, ".", [] { return 0.0; });
        run.cells = in.cells;
        run.effectiveDistanceLimit = in.limit;
        run.lineLimit = in.lineLimit;
        wcbench::HeapWatch heap;
        state.ResumeTiming();
        runStages<Literal>(run, settings);
        state.PauseTiming();
        peak = std::max(peak, heap.peakBytes());
        state.ResumeTiming();
        clusters = run.clusterCount();
        benchmark::DoNotOptimize(run.currentNoise);
    }
    static const char* names[] = {"urban", "suburban", "rural", "even"};
    state.SetLabel(names[state.range(0)]);
    state.counters["cells"] = in.cells.size();
    state.counters["lines"] = static_cast<double>(lines);
    state.counters["clusters"] = clusters;
    state.counters["peak_MB"] = static_cast<double>(peak) / (1024.0 * 1024.0);
}

BENCHMARK(BM_Clustering<false>)->Name("fast")->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Clustering<true>)->Name("literal")->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
