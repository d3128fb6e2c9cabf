// Everything a person sees of a run goes through two views: the panels (the log panel, the
// status panel, the code box and the questions) and the plot window's operations. The
// engine never prints by itself; the desktop window, the command line and the tests each
// implement what they show. A front end without a plot window implements the panels only
// and hands the run `noPlot()`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace wc {

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

class PanelView {
public:
    virtual ~PanelView() = default;

    // Progress log (out1) and status panel (out2).
    virtual void logLine(const std::string& line) = 0;
    // Clears the status panel and shows the lines; no lines only clears it.
    virtual void showStatus(const std::vector<std::string>& lines) = 0;
    virtual void clearPanels() = 0;

    // The wc_code text box: the run shows each wirecenter's code there.
    virtual void showCode(const std::string& code) = 0;

    // Called when a wirecenter starts and ends (batch front ends keep per-wirecenter logs).
    virtual void wirecenterStarted(const std::string& /*code*/) {}
    virtual void wirecenterFinished(const std::string& /*code*/) {}

    // The "Print Plot?" question box; true for Yes.
    virtual bool askPrintPlot() { return false; }
};

// The plot window (out3). Coordinates are in the user scale. Every operation does nothing
// by default, so a view that draws nothing needs no code.
class PlotView {
public:
    virtual ~PlotView() = default;

    virtual void plotClear() {}
    virtual void plotSetScale(double /*left*/, double /*top*/, double /*right*/,
                              double /*bottom*/) {}
    virtual void plotSetPersistent(bool /*on*/) {}
    virtual void plotShow() {}
    virtual void plotSetTextPosition(double /*x*/, double /*y*/) {}
    // Sets the text position's x to the left edge of the scale and prints one line there.
    virtual void plotPrintLine(const std::string& /*line*/) {}
    virtual void plotDisc(double /*x*/, double /*y*/, double /*radius*/) {}
    // A line in the foreground colour (no colour) or in the given colour.
    virtual void plotLine(double /*x1*/, double /*y1*/, double /*x2*/, double /*y2*/,
                          std::optional<Rgb> /*colour*/) {}
    // Prints the persistent picture on the default printer.
    virtual void plotPrint() {}

    // The picture after the first divide is complete on the persistent layer: called where
    // "Print Plot?" is asked, in either input mode, just before the question would be.
    // It is what a Yes would print; a front end that keeps pictures (the command line's
    // picture files) takes it here.
    virtual void plotFirstDivideComplete() {}

    // The wirecenter's pictures are complete: called before its cluster file is written,
    // whether or not anything was drawn. A front end that keeps pictures writes the final
    // one here, so that a failed picture fails the wirecenter and the cluster file stays
    // the one mark of a complete wirecenter (a resumed batch never redraws one that has
    // its cluster file).
    virtual void plotWirecenterComplete(const std::string& /*code*/) {}
};

// The plot view of a front end that has no plot window: draws nothing, holds nothing.
PlotView& noPlot();

// A front end that shows both, as the window, the command line and the recording do.
class RunView : public PanelView, public PlotView {};

}  // namespace wc
