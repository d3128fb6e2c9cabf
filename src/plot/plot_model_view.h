// A RunView whose plot window is a PlotModel. Front ends derive from it, add the panels,
// and paint the model's layers when they like; the run's plot calls only feed the model.
// A front end that needs to act on an operation overrides it and calls this one first.
#pragma once

#include "plot/plot_model.h"
#include "run/run_view.h"

namespace wc {

class PlotModelView : public RunView {
public:
    void plotClear() override { plot_.clear(); }
    void plotSetScale(double left, double top, double right, double bottom) override {
        plot_.setScale(left, top, right, bottom);
    }
    void plotSetPersistent(bool on) override { plot_.setPersistent(on); }
    void plotShow() override { plot_.show(); }
    void plotSetTextPosition(double x, double y) override { plot_.setTextPosition(x, y); }
    void plotPrintLine(const std::string& line) override { plot_.printLine(line); }
    void plotDisc(double x, double y, double radius) override { plot_.disc(x, y, radius); }
    void plotLine(double x1, double y1, double x2, double y2, std::optional<Rgb> colour) override {
        plot_.line(x1, y1, x2, y2, colour);
    }

    const PlotModel& plotModel() const { return plot_; }

private:
    PlotModel plot_;
};

}  // namespace wc
