// What drawing costs a run: the plot moments of the largest wirecenter (3000 populated
// cells) fed into a PlotModel, and the SVG picture the command line writes of it.
#include <benchmark/benchmark.h>

#include "plot/plot_model_view.h"
#include "plot/svg_writer.h"
#include "run/plot_moments.h"
#include "support/test_support.h"

namespace {

struct ModelView : wc::PlotModelView {
    void logLine(const std::string&) override {}
    void showStatus(const std::vector<std::string>&) override {}
    void clearPanels() override {}
    void showCode(const std::string&) override {}
};

// A 60 by 50 raster of populated cells in 100 clusters of 30 cells.
void fillLargeWirecenter(wc::WirecenterRun& run) {
    std::vector<wctest::FeetLocation> cells;
    for (int row = 0; row < 50; ++row) {
        for (int column = 0; column < 60; ++column) cells.push_back({column * 500, row * 500, 7});
    }
    run.cells = wctest::makeCells(cells);
    run.clusters.resize(100);
    for (int k = 1; k <= run.cells.size(); ++k) run.cells[k].cluster = (k - 1) / 30 + 1;
    for (int c = 1; c <= 100; ++c) {
        wc::Centre centre = wc::lineWeightedCentre(run.cells, c);
        run.clusters[c].x = centre.x;
        run.clusters[c].y = centre.y;
    }
    run.grid.minX = run.grid.minY = 0;
    run.grid.maxX = 59 * 500;
    run.grid.maxY = 49 * 500;
    run.grid.rasterLength = 500;
    run.code = "LARGE001";
}

struct Fixture {
    ModelView view;
    wc::WirecenterRun run{view, ".", [] { return 0.0; }};
    wc::RunSettings settings;
    Fixture() {
        fillLargeWirecenter(run);
        wc::plotPopulatedCells(run);
        wc::plotAfterFirstDivide(run, settings);
    }
};

// Moments 6 and 8: one reassignment pass redraws every line (3000).
void BM_ReassignmentPassLines(benchmark::State& state) {
    Fixture f;
    for (auto _ : state) {
        wc::plotAssignmentLines(f.run);
        benchmark::DoNotOptimize(f.view.plotModel().transientLayer().size());
    }
    state.SetItemsProcessed(state.iterations() * f.run.cells.size());
}
BENCHMARK(BM_ReassignmentPassLines);

// Moment 7: after every move of the full optimisation, the lines with two coloured.
void BM_FullOptimizationMoveLines(benchmark::State& state) {
    Fixture f;
    for (auto _ : state) {
        wc::plotAssignmentLines(f.run, 3, 4);
        benchmark::DoNotOptimize(f.view.plotModel().transientLayer().size());
    }
    state.SetItemsProcessed(state.iterations() * f.run.cells.size());
}
BENCHMARK(BM_FullOptimizationMoveLines);

// Moment 9 and the SVG text of the final picture (3 lines, 3000 discs, 3000 lines).
void BM_FinalSummaryAndSvg(benchmark::State& state) {
    Fixture f;
    size_t bytes = 0;
    for (auto _ : state) {
        wc::plotFinalSummary(f.run);
        std::string svg = wc::svgPrintedPicture(f.view.plotModel());
        bytes = svg.size();
        benchmark::DoNotOptimize(svg.data());
    }
    state.counters["svg_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_FinalSummaryAndSvg);

}  // namespace

BENCHMARK_MAIN();
