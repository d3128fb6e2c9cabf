// Which folder the window works in when it starts.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace wc::ui {

// The folder given on the command line, which must exist; without one the folder last
// chosen in the window when it still exists, else `current`. An empty path, with the
// reason in `error`, when the given folder is not there.
std::filesystem::path startFolder(const std::optional<std::filesystem::path>& given,
                                  const std::filesystem::path& remembered,
                                  const std::filesystem::path& current, std::string& error);

}  // namespace wc::ui
