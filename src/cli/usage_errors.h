// What the command-line programs (wcluster, wcluster-gen) say about a bad command line:
// one line, "PROGRAM: message", with the words typed escaped, and for number options what
// is wanted in plain words rather than a range to 309 digits.
#pragma once

#include <CLI/CLI.hpp>

#include <charconv>
#include <limits>
#include <string>

#include "common/printable_text.h"

namespace wc {

// Every usage error of app, CLI11's own included, becomes "PROGRAM: message", escaped,
// on one line with a pointer to --help.
inline void prefixUsageErrors(CLI::App& app, const std::string& program) {
    app.failure_message([program](const CLI::App*, const CLI::Error& e) {
        return program + ": " + printableText(e.what()) + " (see " + program + " --help)\n";
    });
}

// Accepts the decimal form of a whole number from least to most (an optional sign and
// digits, nothing else): "expected a whole number of at least 1, not 0", and for a number
// too large, "expected a whole number of at most 4294967295, not 4294967296".
inline CLI::Validator wholeNumber(long long least,
                                  long long most = std::numeric_limits<long long>::max()) {
    return CLI::Validator(
        [least, most](std::string& text) -> std::string {
            long long value = 0;
            const char* first = text.data();
            const char* last = text.data() + text.size();
            if (first != last && *first == '+') ++first;
            auto [end, error] = std::from_chars(first, last, value);
            const bool whole = first != last && end == last;
            const std::string typed = text.empty() ? "an empty text" : text;
            if (whole && (error == std::errc::result_out_of_range || value > most)) {
                if (error == std::errc::result_out_of_range && text[0] == '-') {
                    return "expected a whole number of at least " + std::to_string(least) +
                           ", not " + typed;
                }
                return "expected a whole number of at most " + std::to_string(most) +
                       ", not " + typed;
            }
            if (whole && error == std::errc() && value >= least) return {};
            return "expected a whole number of at least " + std::to_string(least) + ", not " +
                   typed;
        },
        "");
}

}  // namespace wc
