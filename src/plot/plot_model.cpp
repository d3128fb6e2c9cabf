// The plot window as a model: the user scale, the persistent and transient layers of
// discs, lines and text, and the text position, as a front end paints them.
#include "plot/plot_model.h"

#include <cmath>

namespace wc {

namespace {
// A pass redraws up to one line per populated cell (at most 3000) and a disc each;
// reserving once keeps the vectors from growing in the middle of a run.
constexpr std::size_t kReservedOps = 6200;
}  // namespace

PlotModel::PlotModel() {
    persistentLayer_.reserve(kReservedOps);
    transientLayer_.reserve(kReservedOps);
}

void PlotModel::clear() {
    if (persistent_) persistentLayer_.clear();
    transientLayer_.clear();
    textX_ = scale_.left;
    textY_ = scale_.top;
    ++revision_;
}

void PlotModel::setScale(double left, double top, double right, double bottom) {
    scale_ = {left, top, right, bottom};
    ++revision_;
}

void PlotModel::setPersistent(bool on) { persistent_ = on; }

void PlotModel::show() {
    shown_ = true;
    ++revision_;
}

void PlotModel::setTextPosition(double x, double y) {
    textX_ = x;
    textY_ = y;
}

double PlotModel::textLineHeight() const { return std::abs(scale_.height()) * kTextLineFraction; }

void PlotModel::printLine(const std::string& text) {
    textX_ = scale_.left;
    PlotOp& op = target().addText(text);
    op.x1 = textX_;
    op.y1 = textY_;
    op.size = textLineHeight();
    textY_ += textLineHeight();
    ++revision_;
}

void PlotModel::disc(double x, double y, double radius) {
    PlotOp& op = target().add(PlotOpKind::Disc);
    op.x1 = x;
    op.y1 = y;
    op.size = radius;
    ++revision_;
}

void PlotModel::line(double x1, double y1, double x2, double y2, std::optional<Rgb> colour) {
    PlotOp& op = target().add(PlotOpKind::Line);
    op.x1 = x1;
    op.y1 = y1;
    op.x2 = x2;
    op.y2 = y2;
    if (colour) {
        op.coloured = true;
        op.colour = *colour;
    }
    ++revision_;
}

}  // namespace wc
