/*
 * Checks two things: which layer of a PlotModel each drawing call lands in, and how location
 * bounds become the square that the plot shows. In the model tests the persistent switch is state
 * that later calls read, so the order of setPersistent, drawing and clear decides the outcome. The
 * geometry tests feed a grid's bounds to plotGeometry and pass the result to plotPoint, which
 * keeps x and turns north-up feet into a y that grows downwards.
 */
#include "plot/plot_model.h"

#include <gtest/gtest.h>

#include "run/plot_geometry.h"

namespace {

using wc::PlotModel;
using wc::PlotOpKind;

TEST(PlotModel, DrawingGoesToTheLayerOfThePersistentSwitch) {
    PlotModel model;
    model.setScale(0, 0, 100, 100);
    model.setPersistent(true);
    model.disc(1, 2, 3);
    model.setPersistent(false);
    // A line without a colour of its own must read back as kPlotForeground, while the next one
    // keeps its blue.
    model.line(1, 2, 3, 4, std::nullopt);
    model.line(5, 6, 7, 8, wc::Rgb{0, 0, 255});

    ASSERT_EQ(model.persistentLayer().size(), 1u);
    EXPECT_EQ(model.persistentLayer()[0].kind, PlotOpKind::Disc);
    EXPECT_EQ(model.persistentLayer()[0].size, 3);
    ASSERT_EQ(model.transientLayer().size(), 2u);
    EXPECT_EQ(model.transientLayer()[0].lineColour(), wc::kPlotForeground);
    EXPECT_EQ(model.transientLayer()[1].lineColour(), (wc::Rgb{0, 0, 255}));
    // The addresses are compared, so the printed layer has to be the persistent layer itself and
    // not an equal copy.
    EXPECT_EQ(&model.printedLayer(), &model.persistentLayer());
}

TEST(PlotModel, ClearingWithPersistentOffKeepsThePersistentPicture) {
    PlotModel model;
    model.setPersistent(true);
    model.disc(1, 2, 3);
    model.setPersistent(false);
    model.line(1, 2, 3, 4, std::nullopt);

    // The switch is off at this moment, so only the transient line goes; the disc drawn earlier
    // survives.
    model.clear();
    EXPECT_EQ(model.persistentLayer().size(), 1u);
    EXPECT_TRUE(model.transientLayer().empty());
}

TEST(PlotModel, ClearingWithPersistentOnErasesBothLayers) {
    PlotModel model;
    model.setPersistent(true);
    model.disc(1, 2, 3);
    model.setPersistent(false);
    model.line(1, 2, 3, 4, std::nullopt);
    // The switch is read when clear runs, not when things were drawn: without turning it on again
    // here, the disc would stay.
    model.setPersistent(true);

    model.clear();
    EXPECT_TRUE(model.persistentLayer().empty());
    EXPECT_TRUE(model.transientLayer().empty());
}

TEST(PlotModel, PrintedLinesStartAtTheLeftEdgeOneUnderTheOther) {
    PlotModel model;
    model.setScale(-1000, -1000, 11000, 11000);
    model.setPersistent(true);
    // The x of 500 is deliberately off the left edge: both lines must still start at -1000, the
    // scale's left, so only the y of this position counts.
    model.setTextPosition(500, -1000);
    model.printLine("first");
    model.printLine("second");

    const double h = 12000 * wc::kTextLineFraction;
    EXPECT_EQ(model.textLineHeight(), h);
    const auto& layer = model.persistentLayer();
    ASSERT_EQ(layer.size(), 2u);
    EXPECT_EQ(layer[0].kind, PlotOpKind::Text);
    EXPECT_EQ(layer.text(layer[0]), "first");
    EXPECT_EQ(layer.text(layer[1]), "second");
    EXPECT_EQ(layer[0].x1, -1000);
    EXPECT_EQ(layer[0].y1, -1000);
    EXPECT_EQ(layer[0].size, h);
    EXPECT_EQ(layer[1].x1, -1000);
    EXPECT_EQ(layer[1].y1, -1000 + h);
    EXPECT_EQ(model.textY(), -1000 + 2 * h);
}

TEST(PlotModel, ShowAndEveryVisibleChangeCount) {
    PlotModel model;
    EXPECT_FALSE(model.shown());
    // Only growth of the revision is required, not a particular step, so one call may raise it by
    // more than one.
    uint64_t before = model.revision();
    model.disc(0, 0, 1);
    EXPECT_GT(model.revision(), before);
    model.show();
    EXPECT_TRUE(model.shown());
    model.clear();
    EXPECT_TRUE(model.shown());  // clearing does not hide the window
}

// Bounds of the customer locations, as the raster stage leaves them.
wc::RasterGrid bounds(int32_t minX, int32_t maxX, int32_t minY, int32_t maxY) {
    // Only the four bounds are filled in; the remaining fields keep their defaults, so the tests
    // using this grid rest on the bounds alone.
    wc::RasterGrid grid;
    grid.minX = minX;
    grid.maxX = maxX;
    grid.minY = minY;
    grid.maxY = maxY;
    return grid;
}

TEST(PlotGeometry, WiderThanTallTouchesTheBottomEdge) {
    // 10000 feet east-west, 4000 north-south.
    const int32_t minX = -3217, minY = 2500;
    wc::PlotGeometry g = wc::plotGeometry(bounds(minX, minX + 10000, minY, minY + 4000));
    EXPECT_EQ(g.span, 10000);
    // Plot y is plotTop less the location's y: the north edge gives 10000 - 4000 = 6000 and the
    // south edge 10000. The picture thus touches the bottom and leaves the spare height above.
    EXPECT_EQ(g.plotTop, minY + 10000);
    EXPECT_EQ(g.left, minX - 1000);
    EXPECT_EQ(g.right(), minX + 11000);
    EXPECT_EQ(g.top, -1000);
    EXPECT_EQ(g.bottom(), 11000);
    EXPECT_EQ(wc::plotPoint(g, minX, minY + 4000), (wc::PlotPoint{minX, 6000}));
    EXPECT_EQ(wc::plotPoint(g, minX + 10000, minY), (wc::PlotPoint{minX + 10000, 10000}));
}

TEST(PlotGeometry, TallerThanWideTouchesTheLeftEdgeWithNorthUp) {
    wc::PlotGeometry g = wc::plotGeometry(bounds(100, 2100, -6000, 4000));
    EXPECT_EQ(g.span, 10000);
    EXPECT_EQ(g.left, 100 - 1000);
    EXPECT_EQ(wc::plotPoint(g, 100, 4000).y, 0);       // northernmost at the top
    EXPECT_EQ(wc::plotPoint(g, 100, -6000).y, 10000);  // southernmost at the bottom
}

TEST(PlotGeometry, TopRoundsHalvesToEven) {
    struct Case {
        int32_t span, top;
    };
    // The top is -0.1 of the span, rounded. Spans 5 and 25 give -0.5 and -2.5, which must become 0
    // and -2; rounding halves away from zero would give -1 and -3. Span 7 is an ordinary case,
    // -0.7 to -1.
    for (Case c : {Case{5, 0}, Case{15, -2}, Case{25, -2}, Case{35, -4}, Case{7, -1}}) {
        wc::PlotGeometry g = wc::plotGeometry(bounds(0, c.span, 0, 1));
        EXPECT_EQ(g.top, c.top) << "span " << c.span;
        EXPECT_DOUBLE_EQ(g.left, -0.1 * c.span) << "span " << c.span;  // left stays a double
        EXPECT_DOUBLE_EQ(g.size, 1.2 * c.span) << "span " << c.span;
    }
}

TEST(PlotGeometry, AllLocationsOnOnePointGetASmallSquareAroundIt) {
    wc::PlotGeometry g = wc::plotGeometry(bounds(700, 700, -300, -300));
    EXPECT_EQ(g.span, 0);
    // A span of 0 would make 1.2 times the span an empty square, so a fixed side takes its place,
    // with the point in the middle.
    EXPECT_EQ(g.size, wc::kSinglePointPlotSide);
    wc::PlotPoint p = wc::plotPoint(g, 700, -300);
    EXPECT_EQ(p.x, (g.left + g.right()) / 2);
    EXPECT_EQ(p.y, (g.top + g.bottom()) / 2);
}

}  // namespace
