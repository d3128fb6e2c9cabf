// What every benchmark program shares: the heap it has in use, counted by the global
// operator new and delete that bench_support.cpp replaces, and a view that shows nothing.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "run/run_view.h"

namespace wcbench {

// Bytes of heap the program has in use now.
std::size_t heapInUse();

// Calls of operator new since the program started.
std::size_t allocationCount();

// The high-water mark of the heap from the moment of the watch on: on creation (and on
// reset) the mark is brought down to what is in use then, so peakBytes() is the most the
// code run since has held above that. There is one mark for the program, so one watch is
// read at a time.
class HeapWatch {
public:
    HeapWatch() { reset(); }
    void reset();
    std::size_t peakBytes() const;

private:
    std::size_t base_ = 0;
};

// A folder of its own under the system's temporary folder, named PREFIX-XXXXXX, removed
// with everything in it when the program ends: the folder of a benchmark program's
// generated wirecenters, each written once.
const std::filesystem::path& programFolder(const std::string& prefix);

// Discards everything a run shows; a benchmark measures a stage, not a front end.
class NullView : public wc::RunView {
public:
    void logLine(const std::string&) override {}
    void showStatus(const std::vector<std::string>&) override {}
    void clearPanels() override {}
    void showCode(const std::string&) override {}
};

}  // namespace wcbench
