#pragma once
// Ways to cut a text into the pieces a reader is fed: one piece, one byte
// each, or pieces of random sizes.
#include <cstddef>
#include <random>
#include <vector>

namespace tarq {

using cuts = std::vector<std::size_t>;

inline cuts wholeText(std::size_t size) { return {size}; }

inline cuts everyByte(std::size_t size) { return cuts(size, 1); }

inline cuts randomCuts(std::size_t size, std::mt19937_64& random) {
  cuts pieces;
  const std::size_t largest = 1 + random() % 64;
  for (std::size_t done = 0; done < size;) {
    pieces.push_back(std::min<std::size_t>(size - done, 1 + random() % largest));
    done += pieces.back();
  }
  return pieces;
}

}  // namespace tarq
