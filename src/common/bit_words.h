// The size of a row of bits held in 64-bit words, for the bit matrices of the clustering
// and optimisation stages.
#pragma once

#include <cstddef>

namespace wc {

// Words for the bits 0 to `highest`. Cells, nodes and clusters are numbered from 1 and a
// row's bit k stands for number k, so bit 0 goes unused and a row of n numbers takes
// wordsForBitsUpTo(n) = (n + 64) / 64 words.
inline constexpr std::size_t wordsForBitsUpTo(std::size_t highest) { return highest / 64 + 1; }

}  // namespace wc
