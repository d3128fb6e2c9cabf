// The option groups of the settings by name, as the command line and the tests name them.
#include "run/run_settings.h"

namespace wc {

bool chooseOptions(RunSettings& settings, std::string_view method,
                   std::string_view optimization) {
    const bool knownMethod = method == "divisive" || method == "agglomerative" ||
                             method == "nearest-neighbor";
    const bool knownOptimization =
        optimization == "auto" || optimization == "full" || optimization == "reassign";
    if (!knownMethod || !knownOptimization) return false;
    settings.use_divisive = method == "divisive";
    settings.use_aglomerative = method == "agglomerative";
    settings.use_nearestneighbor = method == "nearest-neighbor";
    settings.use_auto = optimization == "auto";
    settings.use_fullopt = optimization == "full";
    settings.use_reassign = optimization == "reassign";
    return true;
}

}  // namespace wc
