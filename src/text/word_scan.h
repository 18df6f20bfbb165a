#pragma once
// Eight-bytes-at-a-time tests for scans over bytes: they tell whether a
// word may hold a byte that needs attention, so long plain runs are
// skipped quickly and only such words go byte by byte.
#include <cstdint>
#include <cstring>

namespace tarq {

inline constexpr std::uint64_t wordOnes = 0x0101010101010101ull;
inline constexpr std::uint64_t wordHighs = 0x8080808080808080ull;
inline constexpr std::uint64_t eightSpaces = 0x2020202020202020ull;

inline std::uint64_t loadWord(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// Non-zero when some byte of word is zero.
inline std::uint64_t anyZeroByte(std::uint64_t word) { return (word - wordOnes) & ~word & wordHighs; }

inline std::uint64_t anyByteEqual(std::uint64_t word, unsigned char c) { return anyZeroByte(word ^ (wordOnes * c)); }

// Non-zero when some byte is below 0x20.
inline std::uint64_t anyControlByte(std::uint64_t word) { return (word - wordOnes * 0x20) & ~word & wordHighs; }

// Non-zero when some byte is below 0x20 or at 0x80 and above.
inline std::uint64_t anyControlOrHighByte(std::uint64_t word) { return anyControlByte(word) | (word & wordHighs); }

}  // namespace tarq
