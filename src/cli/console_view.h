// The command line's view of a run: log lines on standard output as the log panel shows
// them, status blocks on the progress line (standard error, only on a terminal and when
// not quiet), which is erased before every log line. With a picture folder (make plot), it
// writes the plot's printable pictures as SVG files: "CODE-after-first-divide.svg" where
// "Print Plot?" would be asked (the question itself is never asked here), and "CODE.svg",
// the final picture, before the cluster file. The first name's stem is longer than the 8
// characters of a code, so it can never be another wirecenter's final picture, even when
// names are matched ignoring case.
#pragma once

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "cli/terminal_progress.h"
#include "plot/plot_model_view.h"

namespace wc {

class ConsoleView : public PlotModelView {
public:
    // `progress` shows the status blocks; none when null.
    ConsoleView(bool quiet, TerminalProgress* progress,
                std::optional<std::filesystem::path> pictureFolder = std::nullopt)
        : quiet_(quiet), progress_(progress), pictureFolder_(std::move(pictureFolder)) {}

    void logLine(const std::string& line) override;
    void showStatus(const std::vector<std::string>& lines) override;
    void clearPanels() override;
    void showCode(const std::string&) override {}
    void wirecenterStarted(const std::string& code) override { code_ = code; }
    void plotFirstDivideComplete() override;
    void plotWirecenterComplete(const std::string& code) override;

private:
    void writePicture(const std::string& name);

    bool quiet_;
    TerminalProgress* progress_;
    std::optional<std::filesystem::path> pictureFolder_;
    std::string code_;
};

}  // namespace wc
