// The plot window as a model: what the window, the printer and the picture files all
// paint. A view feeds it the plot operations of the run (RunView's plot calls, one method
// each) and paints its layers; the model keeps nothing but the user scale, the two layers
// as plain lists of drawing operations, the persistent switch and the text position, so
// feeding it costs a push onto a vector and no view re-renders inside the run.
//
// Layers: what is drawn while persistent drawing is on goes to the persistent layer,
// everything else to the transient one. Clearing with persistent drawing on empties both;
// with it off, only the transient layer, so the persistent picture (the discs) stays
// under the lines each pass redraws. Printing prints the persistent layer alone; the
// window shows the persistent layer with the transient one on top.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "run/run_view.h"

namespace wc {

// The window's foreground colour: outlines, lines without a colour, text.
inline constexpr Rgb kPlotForeground{0, 0, 0};
inline constexpr Rgb kPlotBackground{255, 255, 255};
// The disc style: solid red fill, outline in the foreground colour.
inline constexpr Rgb kDiscFill{255, 0, 0};

// One line of text is this fraction of the scale's height; the font's size is
// kTextFontFraction of the line. Small enough for the longest summary line (about 75
// characters) to fit across the square scale, and for the three lines of text to sit in
// the top margin of a tenth of the span.
inline constexpr double kTextLineFraction = 1.0 / 40;
inline constexpr double kTextFontFraction = 0.8;

// The user scale: the coordinates of the upper-left and lower-right corners.
struct PlotScale {
    double left = 0, top = 0, right = 1, bottom = 1;
    double width() const { return right - left; }
    double height() const { return bottom - top; }
    bool operator==(const PlotScale&) const = default;
};

enum class PlotOpKind : uint8_t { Disc, Line, Text };

// One drawing operation in scale coordinates. Plain data without a destructor, so a
// layer of thousands is cleared at once and pushing one costs a copy of a few words.
struct PlotOp {
    PlotOpKind kind = PlotOpKind::Disc;
    bool coloured = false;  // a line in `colour`; otherwise in the foreground colour
    Rgb colour{};
    int32_t textIndex = 0;  // a text line: its text in the layer's texts
    double x1 = 0, y1 = 0;  // disc centre; line start; top-left corner of a text line
    double x2 = 0, y2 = 0;  // line end
    double size = 0;        // disc radius; height of a text line

    Rgb lineColour() const { return coloured ? colour : kPlotForeground; }
    bool operator==(const PlotOp&) const = default;
};

// The operations of one layer in drawing order; the texts of its text lines are kept
// beside them.
class PlotLayer {
public:
    std::size_t size() const { return ops_.size(); }
    bool empty() const { return ops_.empty(); }
    const PlotOp& operator[](std::size_t i) const { return ops_[i]; }
    auto begin() const { return ops_.begin(); }
    auto end() const { return ops_.end(); }
    const std::string& text(const PlotOp& op) const {
        return texts_[static_cast<std::size_t>(op.textIndex)];
    }

    PlotOp& add(PlotOpKind kind) {
        PlotOp& op = ops_.emplace_back();
        op.kind = kind;
        return op;
    }
    PlotOp& addText(std::string text) {
        PlotOp& op = add(PlotOpKind::Text);
        op.textIndex = static_cast<int32_t>(texts_.size());
        texts_.push_back(std::move(text));
        return op;
    }
    // Keeps the capacity: clearing every pass allocates nothing.
    void clear() {
        ops_.clear();
        texts_.clear();
    }
    void reserve(std::size_t count) { ops_.reserve(count); }

private:
    std::vector<PlotOp> ops_;
    std::vector<std::string> texts_;
};

class PlotModel {
public:
    PlotModel();

    // The plot operations of a run.
    void clear();
    void setScale(double left, double top, double right, double bottom);
    void setPersistent(bool on);
    void show();
    void setTextPosition(double x, double y);
    // Prints one line at the left edge of the scale and moves the text position down.
    void printLine(const std::string& text);
    void disc(double x, double y, double radius);
    void line(double x1, double y1, double x2, double y2, std::optional<Rgb> colour);

    const PlotScale& scale() const { return scale_; }
    bool persistent() const { return persistent_; }
    // Whether the window has been shown (it stays shown once it has).
    bool shown() const { return shown_; }
    double textX() const { return textX_; }
    double textY() const { return textY_; }
    double textLineHeight() const;

    const PlotLayer& persistentLayer() const { return persistentLayer_; }
    const PlotLayer& transientLayer() const { return transientLayer_; }
    // What printing prints.
    const PlotLayer& printedLayer() const { return persistentLayer_; }

    // Grows with every operation that changes what the window shows, so a window can
    // repaint only when something changed (and no more often than it likes).
    uint64_t revision() const { return revision_; }

private:
    PlotLayer& target() { return persistent_ ? persistentLayer_ : transientLayer_; }

    PlotScale scale_;
    bool persistent_ = false;
    bool shown_ = false;
    double textX_ = 0, textY_ = 0;
    PlotLayer persistentLayer_;
    PlotLayer transientLayer_;
    uint64_t revision_ = 0;
};

}  // namespace wc
