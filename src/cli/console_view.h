// The command line's view of a run: log lines on standard output as the log panel shows
// them, status blocks on standard error only when it is a terminal. With a picture folder
// (make plot), it writes the plot's printable pictures as SVG files: "CODE-divide.svg"
// where "Print Plot?" would be asked (the question itself is never asked here), and
// "CODE.svg", the final picture, when the wirecenter ends.
#pragma once

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "plot/plot_model_view.h"

namespace wc {

class ConsoleView : public PlotModelView {
public:
    ConsoleView(bool quiet, bool statusToTerminal,
                std::optional<std::filesystem::path> pictureFolder = std::nullopt)
        : quiet_(quiet), status_(statusToTerminal), pictureFolder_(std::move(pictureFolder)) {}

    void logLine(const std::string& line) override;
    void showStatus(const std::vector<std::string>& lines) override;
    void clearPanels() override {}
    void showCode(const std::string&) override {}
    void wirecenterStarted(const std::string& code) override { code_ = code; }
    void wirecenterFinished(const std::string& code) override;
    void plotFirstDivideComplete() override;

private:
    void writePicture(const std::string& name);

    bool quiet_;
    bool status_;
    std::optional<std::filesystem::path> pictureFolder_;
    std::string code_;
};

}  // namespace wc
