/*
 * Checks the SVG text made from one sample model, as the printed picture, as the window picture
 * and as a file. The tests search the text for exact fragments, so number format, attribute order
 * and quoting all count. Both pictures share the model, and the difference in their line counts
 * shows which layers each one takes.
 */
#include "plot/svg_writer.h"

#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"

namespace {

// The search resumes one character after each match, and a match may be the start of a longer
// word, so "<line" counts elements whatever their attributes.
size_t occurrences(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The left edge of -1000.5 makes the width 11000 + 1000.5 = 12000.5, so a fraction has to survive
// in the viewBox. One segment is drawn three times, once persistent and twice transient, so only
// count and colour tell the lines apart.
wc::PlotModel sampleModel() {
    wc::PlotModel model;
    model.setScale(-1000.5, -1000, 11000, 11000);
    model.setPersistent(true);
    model.clear();
    model.setTextPosition(-1000.5, -1000);
    model.printLine("A&B<1>: Simple Reassignment,  Elapsed Time:  .5 ");
    model.disc(0, 6000, 100);
    model.line(0, 6000, 10000, 10000, std::nullopt);
    model.setPersistent(false);
    model.line(0, 6000, 10000, 10000, wc::Rgb{0, 0, 255});
    model.line(0, 6000, 10000, 10000, wc::Rgb{0, 255, 0});
    return model;
}

TEST(SvgWriter, ThePrintedPictureIsThePersistentLayerInTheScale) {
    std::string svg = wc::svgPrintedPicture(sampleModel());
    EXPECT_NE(svg.find("viewBox=\"-1000.5 -1000 12000.5 12000\""), std::string::npos) << svg;
    EXPECT_EQ(occurrences(svg, "<circle"), 1u);
    EXPECT_NE(svg.find("<circle cx=\"0\" cy=\"6000\" r=\"100\"/>"), std::string::npos);
    EXPECT_EQ(occurrences(svg, "<line"), 1u);
    EXPECT_EQ(occurrences(svg, "#0000ff"), 0u);  // transient lines are not printed
    // Text escaped, its blanks kept, placed by its baseline under the text position.
    EXPECT_NE(svg.find(">A&amp;B&lt;1&gt;: Simple Reassignment,  Elapsed Time:  .5 </text>"),
              std::string::npos)
        << svg;
    EXPECT_NE(svg.find("xml:space=\"preserve\""), std::string::npos);
    EXPECT_NE(svg.find("fill=\"#ff0000\""), std::string::npos);  // the disc style
    // The closing tag and its newline are 7 characters, so nothing may follow them.
    EXPECT_EQ(svg.rfind("</svg>\n"), svg.size() - 7);
}

TEST(SvgWriter, TheWindowPictureAddsTheTransientLayerOnTop) {
    std::string svg = wc::svgWindowPicture(sampleModel());
    EXPECT_EQ(occurrences(svg, "<line"), 3u);
    size_t blue = svg.find("<line x1=\"0\" y1=\"6000\" x2=\"10000\" y2=\"10000\" stroke=\"#0000ff\"/>");
    size_t green = svg.find("stroke=\"#00ff00\"");
    ASSERT_NE(blue, std::string::npos) << svg;
    ASSERT_NE(green, std::string::npos);
    // SVG paints later elements over earlier ones, so position in the text is the stacking order:
    // persistent disc, then blue, then green as drawn.
    EXPECT_LT(svg.find("<circle"), blue);
    EXPECT_LT(blue, green);
}

TEST(SvgWriter, WritesTheFile) {
    wctest::TempFolder folder;
    std::string svg = wc::svgPrintedPicture(sampleModel());
    wc::writeSvgFile(folder / "SMALL001.svg", svg);
    EXPECT_EQ(wctest::readFile(folder / "SMALL001.svg"), svg);
}

}  // namespace
