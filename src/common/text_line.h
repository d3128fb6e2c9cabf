// A line of items as the panels, the plot and the cluster-file summary print it: text
// items unchanged, number items in their print form (numberText and one blank).
#pragma once

#include <string>
#include <string_view>
#include <type_traits>

#include "common/numbers.h"

namespace wc {

namespace detail {
inline void appendItem(std::string& out, std::string_view text) { out += text; }
inline void appendItem(std::string& out, const char* text) { out += text; }
inline void appendItem(std::string& out, const std::string& text) { out += text; }
template <typename T>
    requires std::is_arithmetic_v<T>
void appendItem(std::string& out, T number) {
    out += printForm(number);
}
}  // namespace detail

template <typename... Items>
std::string textLine(const Items&... items) {
    std::string out;
    (detail::appendItem(out, items), ...);
    return out;
}

}  // namespace wc
