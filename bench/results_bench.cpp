// What the results stage costs on the largest wirecenter (3000 populated cells): the
// sub-centres, fast and step by step, with all cells in one cluster (the worst case, every
// repetition a scan of the cluster) and in 100 clusters; the raster-order table built and
// looked up, as the lookup over the populated cells and as the dense table of cellTotal
// entries, on a raster 20 times wider than its populated cells.
#include <benchmark/benchmark.h>

#include <random>

#include "output/subcentres.h"
#include "reference/results_reference.h"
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

}  // namespace

BENCHMARK_MAIN();
