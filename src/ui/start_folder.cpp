// The working folder the window starts in: --dir, else the one remembered from the last
// start, else the current folder.
#include "ui/start_folder.h"

namespace wc::ui {

std::filesystem::path startFolder(const std::optional<std::filesystem::path>& given,
                                  const std::filesystem::path& remembered,
                                  const std::filesystem::path& current, std::string& error) {
    std::error_code ec;
    if (given) {
        const std::filesystem::path folder = std::filesystem::absolute(*given, ec);
        if (ec || !std::filesystem::is_directory(folder, ec)) {
            error = "the working folder " + given->string() +
                    (std::filesystem::exists(folder, ec) ? " is not a folder"
                                                         : " does not exist");
            return {};
        }
        // The folder as the planner knows it, without "." or ".." steps.
        std::filesystem::path plain = std::filesystem::canonical(folder, ec);
        return ec ? folder : plain;
    }
    if (!remembered.empty() && std::filesystem::is_directory(remembered, ec)) return remembered;
    return current;
}

}  // namespace wc::ui
