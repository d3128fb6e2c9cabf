// `wcluster status`: the state of the study in a folder, on standard output.
#pragma once

#include <filesystem>

namespace wc {

// Prints the report; 0 when every wirecenter of the list is done, 1 otherwise or when
// the list cannot be read (the message on standard error).
int runStatusCommand(const std::filesystem::path& folder);

}  // namespace wc
