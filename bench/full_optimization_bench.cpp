// Time to convergence of the full optimisation (no improving move left) on generated
// wirecenters of about 1000 and 3000 populated cells, the plain transcription beside it,
// and the heap the stage holds at its peak (the noise matrix and the member lists).
//
//   build/bench/full_optimization_bench --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <random>
#include <sys/resource.h>

#include "cluster/divisive.h"
#include "generator.h"
#include "optimize/full_optimization.h"
#include "optimize/reassignment.h"
#include "raster/raster_stage.h"
#include "reference/full_optimization_literal.h"
#include "run/cluster_table.h"
#include "run/run_settings.h"
#include "run/wirecenter_run.h"
#include "support/bench_support.h"
#include "support/optimization_input.h"
#include "support/test_support.h"

namespace {

// The wirecenters: generated suburban location files of about 1000 and 3000 populated
// 500-foot cells, rasterised by the raster stage under the default settings (distance
// limit 18000, line limit 2000). They are clustered either as a run clusters them, by the
// divisive method and the first reassignment passes, or (a harder case, with several times
// the moves) by square blocks holding about half the line limit, settled by two
// nearest-centre rounds.
enum Clustering { kDivisive = 0, kBlocks = 1 };
struct Prepared {
    wc::CellTable cells;
    wc::ClusterTable clusters;
    int32_t effectiveDistanceLimit = 0, lineLimit = 0;
    int64_t noise = 0;
    std::string clustering;
};

void clusterForBenchmark(wc::WirecenterRun& run, const wc::RunSettings& settings,
                         Clustering clustering, Prepared& out) {
    if (clustering == kDivisive) {
        wc::runDivisiveMethod(run, settings);
        run.currentNoise = run.beginningNoise = wc::computeNoise(run.cells, run.clusters);
        wc::runReassignmentPasses(run, settings, wc::RecentringRule::First,
                                  "Noise after first reassignment: ");
        out.clustering = "divisive+reassignment";
        return;
    }
    int64_t lines = 0;
    for (const wc::RasterCell& cell : run.cells) lines += cell.lines;
    const int32_t side = run.grid.rasterLength;
    for (int64_t blockFeet = side;; blockFeet += side) {
        int32_t clusters = wctest::clusterByBlocks(run, blockFeet, 2);
        if (lines / clusters >= run.lineLimit / 2) break;
    }
    out.clustering = "blocks";
}

const Prepared& prepared(int cells, Clustering clustering) {
    static std::map<std::pair<int, Clustering>, Prepared> cache;
    auto it = cache.find({cells, clustering});
    if (it != cache.end()) return it->second;
    Prepared& p = cache[{cells, clustering}];
    wctest::TempFolder folder;
    wcgen::WirecenterRecipe recipe;
    recipe.seed = 2026;
    recipe.shape = wcgen::Shape::suburban;
    recipe.targetCells = cells;
    wcgen::writeWirecenter(folder.path(), recipe);
    wcbench::NullView view;
    wc::WirecenterRun run(view, folder.path(), [] { return 0.0; });
    wc::RunSettings settings;
    run.code = wcgen::defaultCode(recipe.shape, recipe.seed);
    run.listLine = run.code + ".in";
    wc::buildRaster(run, settings);
    clusterForBenchmark(run, settings, clustering, p);
    p.cells = run.cells;
    p.clusters = run.clusters;
    p.effectiveDistanceLimit = run.effectiveDistanceLimit;
    p.lineLimit = run.lineLimit;
    p.noise = run.currentNoise;
    return p;
}

struct Input {
    wcbench::NullView view;
    wc::WirecenterRun run{view, ".", [] { return 0.0; }};  // the clock stands still
};

void makeInput(Input& input, int cells, Clustering clustering) {
    const Prepared& p = prepared(cells, clustering);
    input.run.cells = p.cells;
    input.run.clusters = p.clusters;
    input.run.effectiveDistanceLimit = p.effectiveDistanceLimit;
    input.run.lineLimit = p.lineLimit;
    input.run.currentNoise = p.noise;
}

wc::RunSettings convergeSettings() {
    wc::RunSettings s;
    s.use_fullopt = true;
    s.use_auto = false;
    s.Opt_time = "1000000";  // with the clock standing still: until no move is left
    return s;
}

template <bool literal>
std::size_t runOnce(Input& input) {
    wc::RunSettings s = convergeSettings();
    if constexpr (literal) return wcref::literalFullOptimization(input.run, s).size();
    return wc::runFullOptimizationMoves(input.run, s).size();
}

template <bool literal>
void BM_FullOptimization(benchmark::State& state) {
    const int cells = static_cast<int>(state.range(0));
    const auto clustering = static_cast<Clustering>(state.range(1));
    std::size_t moves = 0;
    std::size_t peak = 0;
    Input probe;
    makeInput(probe, cells, clustering);
    const int cellCount = probe.run.cellCount(), clusterCount = probe.run.clusterCount();
    for (auto _ : state) {
        state.PauseTiming();
        Input input;
        makeInput(input, cells, clustering);
        wcbench::HeapWatch heap;
        state.ResumeTiming();
        moves = runOnce<literal>(input);
        state.PauseTiming();
        peak = heap.peakBytes();
        state.ResumeTiming();
    }
    state.counters["cells"] = cellCount;
    state.counters["clusters"] = clusterCount;
    state.counters["moves"] = static_cast<double>(moves);
    state.counters["peak_heap_KiB"] = static_cast<double>(peak) / 1024.0;
    state.SetLabel(prepared(cells, clustering).clustering);
}

// Both forms on the same input in one run: the ratio of their times.
void BM_LiteralOverFast(benchmark::State& state) {
    const int cells = static_cast<int>(state.range(0));
    const auto clustering = static_cast<Clustering>(state.range(1));
    double fastSeconds = 0, literalSeconds = 0;
    for (auto _ : state) {
        Input fast, literal;
        makeInput(fast, cells, clustering);
        makeInput(literal, cells, clustering);
        auto t0 = std::chrono::steady_clock::now();
        std::size_t fastMoves = runOnce<false>(fast);
        auto t1 = std::chrono::steady_clock::now();
        std::size_t literalMoves = runOnce<true>(literal);
        auto t2 = std::chrono::steady_clock::now();
        if (fastMoves != literalMoves || fast.run.cells != literal.run.cells) {
            state.SkipWithError("the two forms disagree");
            return;
        }
        fastSeconds = std::chrono::duration<double>(t1 - t0).count();
        literalSeconds = std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["fast_s"] = fastSeconds;
    state.counters["literal_s"] = literalSeconds;
    state.counters["ratio"] = literalSeconds / fastSeconds;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.SetLabel(prepared(cells, clustering).clustering);
    state.counters["process_maxrss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

}  // namespace

BENCHMARK(BM_FullOptimization<false>)
    ->Name("Fast")
    ->ArgsProduct({{1000, 3000}, {kDivisive, kBlocks}})
    ->ArgNames({"cells", "blocks"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullOptimization<true>)
    ->Name("Literal")
    ->ArgsProduct({{1000}, {kDivisive, kBlocks}})
    ->ArgNames({"cells", "blocks"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
// The 3000-cell pair takes some seconds for the plain form.
BENCHMARK(BM_LiteralOverFast)
    ->Args({1000, kDivisive})
    ->Args({1000, kBlocks})
    ->Args({3000, kDivisive})
    ->ArgNames({"cells", "blocks"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
