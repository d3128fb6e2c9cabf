// The settings of one run, one field per control of the main window, named like the
// control. Texts stay texts: each stage converts its setting where it uses it, exactly as
// the window's own conversions do, so the command line and the window agree.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace wc {

struct RunSettings {
    // Input method: "File" (single wirecenter typed into wc_code) or "INFILES.LST".
    bool use_indFile = false;
    std::string wc_code;

    std::string raster_size = "500";
    std::string distance_limit = "18000";
    std::string line_limit = "2000";
    std::string line_limit_fill = "50";
    std::string block_divide_factor = "36";
    std::string max_pop_cells = "1000";
    std::string Opt_time = "2.5";

    // Clustering method: exactly one is set.
    bool use_divisive = true;
    bool use_aglomerative = false;
    bool use_nearestneighbor = false;

    // Optimisation choice: exactly one is set.
    bool use_fullopt = false;
    bool use_reassign = false;
    bool use_auto = true;

    bool make_plot = false;

    // Batch additions (not in the window): a pass budget for the full optimisation that
    // makes results independent of the machine's speed.
    std::optional<long> optPasses;
};

// The names of the clustering methods and of the optimisation choices, in the order of
// their option buttons.
inline constexpr std::array<std::string_view, 3> kMethodNames{"divisive", "agglomerative",
                                                              "nearest-neighbor"};
inline constexpr std::array<std::string_view, 3> kOptimizationNames{"full", "reassign", "auto"};

// Sets the three method options and the three optimisation options so that exactly the
// named one of each group is set. False, with nothing changed, for a name not listed above.
bool chooseOptions(RunSettings& settings, std::string_view method,
                   std::string_view optimization);

}  // namespace wc
