// The names of a wirecenter's own files in the working folder.
#include "run/wirecenter_run.h"

#include "common/files.h"

namespace wc {

std::filesystem::path WirecenterRun::locationFile() const {
    return resolve(code + ".in");
}

std::filesystem::path WirecenterRun::clusterFileName() const {
    return resolve(code + ".clu");
}

}  // namespace wc
