// What the results stage costs on the largest wirecenter (3000 populated cells): the
// sub-centres, fast and step by step, with all cells in one cluster (the worst case, every
// repetition a scan of the cluster) and in 100 clusters; the raster-order table built and
// looked up, as the lookup over the populated cells and as the dense table of cellTotal
// entries, on a raster 20 times wider than its populated cells. Then the results stage of
// generated 3000-cell wirecenters (rural and urban) in its steps and whole, on the final
// clusters of a divisive run: the sub-centres, the locations placed with the attributes
// taken over, the cluster file (run with TMPDIR on a memory file system to leave the
// disk's sync out), and all three as a run does them.
#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <memory>
#include <random>

#include "cluster/divisive.h"
#include "generator.h"
#include "input/location_file.h"
#include "optimize/reassignment.h"
#include "optimize/second_reassignment.h"
#include "output/cluster_file.h"
#include "output/cost.h"
#include "output/subcentres.h"
#include "raster/raster_stage.h"
#include "reference/results_reference.h"
#include "run/run_settings.h"
#include "run/wirecenter_run.h"
#include "support/bench_support.h"
#include "support/test_support.h"

namespace {

struct Wirecenter {
    wc::CellTable cells;
    wc::ClusterTable clusters;
};

// A 60 by 50 raster of populated cells, lines 1 to 300, in `count` clusters of rows.
Wirecenter largeWirecenter(int count) {
    std::mt19937 random(3000);
    std::vector<wctest::FeetLocation> list;
    for (int row = 0; row < 50; ++row) {
        for (int column = 0; column < 60; ++column) {
            list.push_back({column * 500, row * 500, 1 + static_cast<int>(random() % 300)});
        }
    }
    Wirecenter w;
    w.cells = wctest::makeCells(list);
    const int size = (w.cells.size() + count - 1) / count;
    for (int g = 1; g <= w.cells.size(); ++g) w.cells[g].cluster = (g - 1) / size + 1;
    w.clusters.resize(count);
    for (int k = 1; k <= count; ++k) {
        const wc::Centre c = wc::lineWeightedCentre(w.cells, k);
        w.clusters[k].x = c.x;
        w.clusters[k].y = c.y;
    }
    return w;
}

void SubCentresFast(benchmark::State& state) {
    Wirecenter w = largeWirecenter(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        wc::computeSubCentres(w.clusters, w.cells);
        benchmark::DoNotOptimize(w.clusters[1].x2);
    }
}
BENCHMARK(SubCentresFast)->Arg(1)->Arg(100)->Unit(benchmark::kMillisecond);

void SubCentresStepByStep(benchmark::State& state) {
    Wirecenter w = largeWirecenter(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        wcref::computeSubCentres(w.clusters, w.cells);
        benchmark::DoNotOptimize(w.clusters[1].x2);
    }
}
BENCHMARK(SubCentresStepByStep)->Arg(1)->Arg(100)->Unit(benchmark::kMillisecond);

// 3000 populated cells spread over a raster of 1200 by 1000 cells (1.2 million entries).
struct WideRaster {
    wc::CellTable cells;
    wc::RasterGrid grid;
    std::vector<int32_t> lookups;  // the raster index of every location, 3 per cell
};

WideRaster wideRaster() {
    WideRaster w;
    w.grid.columns = 1200;
    w.grid.rows = 1000;
    w.grid.cellTotal = 1200 * 1000;
    w.grid.rasterLength = 500;
    for (int i = 0; i < 3000; ++i) {
        wc::RasterCell cell;
        cell.gridIndex = 1 + i * 400;
        cell.lines = 1;
        cell.cluster = 1 + i % 100;
        w.cells.push_back(cell);
        for (int k = 0; k < 3; ++k) w.lookups.push_back(cell.gridIndex);
    }
    return w;
}

void RasterOrderLookup(benchmark::State& state) {
    WideRaster w = wideRaster();
    for (auto _ : state) {
        const wc::RasterOrderTable table = wc::spreadCellsToRaster(w.cells, w.grid);
        int64_t sum = 0;
        for (int32_t index : w.lookups) sum += table[index].cluster;
        benchmark::DoNotOptimize(sum);
    }
    state.counters["table_bytes"] =
        static_cast<double>(w.cells.size()) * static_cast<double>(sizeof(wc::RasterCell));
}
BENCHMARK(RasterOrderLookup)->Unit(benchmark::kMillisecond);

void RasterOrderDense(benchmark::State& state) {
    WideRaster w = wideRaster();
    for (auto _ : state) {
        const wc::Table1<wc::RasterCell> table = wcref::spreadCellsToRaster(w.cells, w.grid);
        int64_t sum = 0;
        for (int32_t index : w.lookups) sum += table[index].cluster;
        benchmark::DoNotOptimize(sum);
    }
    state.counters["table_bytes"] =
        static_cast<double>(w.grid.cellTotal + 1) * static_cast<double>(sizeof(wc::RasterCell));
}
BENCHMARK(RasterOrderDense)->Unit(benchmark::kMillisecond);

// A generated wirecenter taken through every stage before the results, as a divisive run
// with the default settings takes it.
wc::WirecenterRun& finalRun(wcgen::Shape shape) {
    struct Kept {
        wcbench::NullView view;
        std::unique_ptr<wc::WirecenterRun> run;
    };
    static std::map<wcgen::Shape, Kept> kept;
    Kept& k = kept[shape];
    if (k.run) return *k.run;
    const std::filesystem::path& folder = wcbench::programFolder("wcluster-results");
    const std::string code = wcgen::defaultCode(shape, 3000);
    wcgen::writeWirecenter(folder, {.seed = 3000, .shape = shape, .targetCells = 3000,
                                    .code = code});
    k.run = std::make_unique<wc::WirecenterRun>(k.view, folder, [] { return 0.0; });
    wc::WirecenterRun& run = *k.run;
    run.code = code;
    const wc::RunSettings settings;
    wc::buildRaster(run, settings);
    wc::runDivisiveMethod(run, settings);
    run.beginningNoise = run.currentNoise = wc::computeNoise(run.cells, run.clusters);
    wc::runReassignmentPasses(run, settings, wc::RecentringRule::First, "");
    wc::runSecondReassignment(run, settings);
    wc::countClustersAboveLineLimit(run);
    wc::computeTotals(run);
    return run;
}

const wc::LocationTable& tableOf(wc::WirecenterRun& run) { return wc::locationTableOf(run); }

// In a run the results stage comes after millions of other branches and megabytes of
// other data: the branch predictor has not learnt its branches, and its tables are not
// all in the nearest caches. Run again and again on the same tables, a stage would be
// measured with its branches learnt by heart (a branchy stage then looks better than it
// is in a run). So before each timed pass the predictor is given random outcomes and the
// caches other data, outside the time; the perf profile of a whole run agrees with it.
void unsettle() {
    static std::vector<uint8_t> noise = [] {
        std::vector<uint8_t> bytes(std::size_t{2} << 20);
        std::mt19937 random(7);
        for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
        return bytes;
    }();
    uint32_t sum = 0;
    for (std::size_t i = 0; i < noise.size(); i += 16) {
        if (noise[i] & 1) sum += noise[i + 1];
        if (noise[i] & 2) sum ^= noise[i + 2];
        if (noise[i] & 4) sum -= noise[i + 3];
        if (noise[i + 4] > 100) sum += 3;
    }
    benchmark::DoNotOptimize(sum);
}

// Times `pass` alone, each time after unsettle().
template <typename Pass>
void timeUnsettled(benchmark::State& state, Pass pass) {
    for (auto _ : state) {
        unsettle();
        const auto start = std::chrono::steady_clock::now();
        pass();
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}

void SubCentresOfRun(benchmark::State& state, wcgen::Shape shape) {
    wc::WirecenterRun& run = finalRun(shape);
    timeUnsettled(state, [&] {
        wc::computeSubCentres(run.clusters, run.cells);
        benchmark::DoNotOptimize(run.clusters[1].x2);
    });
}
BENCHMARK_CAPTURE(SubCentresOfRun, rural, wcgen::Shape::rural)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(SubCentresOfRun, urban, wcgen::Shape::urban)->UseManualTime()->Unit(benchmark::kMicrosecond);

void PlacingWithAttributes(benchmark::State& state, wcgen::Shape shape) {
    wc::WirecenterRun& run = finalRun(shape);
    timeUnsettled(state, [&] {
        const std::vector<int32_t> placed = wc::placeLocationsTakingOverAttributes(
            run.clusters, run.cells, run.recordCells.cellOf, tableOf(run));
        benchmark::DoNotOptimize(placed.data());
    });
}
BENCHMARK_CAPTURE(PlacingWithAttributes, rural, wcgen::Shape::rural)
    ->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(PlacingWithAttributes, urban, wcgen::Shape::urban)
    ->UseManualTime()->Unit(benchmark::kMicrosecond);

void ClusterFileOfRun(benchmark::State& state, wcgen::Shape shape) {
    wc::WirecenterRun& run = finalRun(shape);
    wc::computeSubCentres(run.clusters, run.cells);
    const std::vector<int32_t> placed = wc::placeLocationsTakingOverAttributes(
        run.clusters, run.cells, run.recordCells.cellOf, tableOf(run));
    const wc::RunSettings settings;
    timeUnsettled(state, [&] { wc::writeClusterFile(run, settings, placed); });
}
BENCHMARK_CAPTURE(ClusterFileOfRun, rural, wcgen::Shape::rural)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ClusterFileOfRun, urban, wcgen::Shape::urban)->UseManualTime()->Unit(benchmark::kMicrosecond);

void ResultsOfRun(benchmark::State& state, wcgen::Shape shape) {
    wc::WirecenterRun& run = finalRun(shape);
    const wc::RunSettings settings;
    timeUnsettled(state, [&] {
        wc::computeSubCentres(run.clusters, run.cells);
        wc::writeClusterFile(run, settings,
                             wc::placeLocationsTakingOverAttributes(
                                 run.clusters, run.cells, run.recordCells.cellOf, tableOf(run)));
    });
}
BENCHMARK_CAPTURE(ResultsOfRun, rural, wcgen::Shape::rural)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ResultsOfRun, urban, wcgen::Shape::urban)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
