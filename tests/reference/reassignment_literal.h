// The reassignment passes written out as their text reads: a full distance matrix per
// pass, the relief rescanning every pair after every move, recentring by full scans. The
// engine's passes must give the same tables, noise and log lines on every input.
#pragma once

#include <cstdint>
#include <string>

#include "optimize/reassignment.h"

namespace wc {
struct WirecenterRun;
struct RunSettings;
}  // namespace wc

namespace wcref {

int64_t reassignmentPassLiteral(wc::WirecenterRun& run, const wc::RunSettings& settings,
                                wc::RecentringRule rule);

int runReassignmentPassesLiteral(wc::WirecenterRun& run, const wc::RunSettings& settings,
                                 wc::RecentringRule rule, const std::string& noiseLabel);

}  // namespace wcref
