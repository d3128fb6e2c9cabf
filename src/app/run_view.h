// Everything a person sees of a run goes through a RunView: the log panel, the status
// panel, the code box, the "Print Plot?" question and the plot window's operations. The
// engine never prints by itself; the desktop window, the command line and the tests each
// implement this interface.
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

class RunView {
public:
    virtual ~RunView() = default;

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

    // The plot window (out3). Coordinates are in the user scale.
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
};

}  // namespace wc
