// The command line's view of a run: log lines on standard output as the log panel shows
// them, status blocks on standard error only when it is a terminal.
#pragma once

#include <cstdio>

#include "app/run_view.h"

namespace wc {

class ConsoleView : public RunView {
public:
    ConsoleView(bool quiet, bool statusToTerminal) : quiet_(quiet), status_(statusToTerminal) {}

    void logLine(const std::string& line) override;
    void showStatus(const std::vector<std::string>& lines) override;
    void clearPanels() override {}
    void showCode(const std::string&) override {}

private:
    bool quiet_;
    bool status_;
};

}  // namespace wc
