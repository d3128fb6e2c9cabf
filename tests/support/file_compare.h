// Comparing the files two runs leave (name -> content, as wctest::filesEndingIn gives them).
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace wctest {

// What two empty sets of files count as: the same, or (for a run that must write files) a
// failure, so that a run that wrote nothing cannot pass for one that agrees.
enum class NoFiles { same, differ };

// Whether the two sets hold the same files with the same contents. A failure names the
// files that differ rather than printing them whole.
inline ::testing::AssertionResult sameFiles(const std::map<std::string, std::string>& a,
                                            const std::map<std::string, std::string>& b,
                                            NoFiles none = NoFiles::same) {
    std::string differ;
    for (const auto& [name, text] : a)
        if (!b.count(name) || b.at(name) != text) differ += " " + name;
    for (const auto& [name, text] : b)
        if (!a.count(name)) differ += " " + name;
    if (none == NoFiles::differ && a.empty() && b.empty()) differ = " (none at all)";
    if (differ.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "files differ:" << differ;
}

}  // namespace wctest
