// The shared plot view that draws nothing.
#include "run/run_view.h"

namespace wc {

PlotView& noPlot() {
    // Stateless: every operation is the base class's no-op, so one object serves every
    // run at once.
    static PlotView none;
    return none;
}

}  // namespace wc
