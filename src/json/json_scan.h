#pragma once
// Eight-bytes-at-a-time tests for the reader's and writer's scans: they
// tell whether a word may hold a byte that needs attention, so long plain
// runs are skipped quickly and only such words go byte by byte.
#include <cstdint>
#include <cstring>

namespace tarq {

inline constexpr std::uint64_t jsonScanOnes = 0x0101010101010101ull;
inline constexpr std::uint64_t jsonScanHighs = 0x8080808080808080ull;

inline std::uint64_t loadWord(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// Non-zero when some byte of word is zero.
inline std::uint64_t anyZeroByte(std::uint64_t word) { return (word - jsonScanOnes) & ~word & jsonScanHighs; }

inline std::uint64_t anyByteEqual(std::uint64_t word, unsigned char c) { return anyZeroByte(word ^ (jsonScanOnes * c)); }

// Non-zero when some byte is below 0x20.
inline std::uint64_t anyControlByte(std::uint64_t word) { return (word - jsonScanOnes * 0x20) & ~word & jsonScanHighs; }

// Non-zero when some byte is below 0x20 or at 0x80 and above.
inline std::uint64_t anyControlOrHighByte(std::uint64_t word) { return anyControlByte(word) | (word & jsonScanHighs); }

// Inside a string being read: quotation mark, backslash, control or non-ASCII.
inline bool wordMayEndPlainRead(std::uint64_t word) {
  return (anyControlOrHighByte(word) | anyByteEqual(word, '"') | anyByteEqual(word, '\\')) != 0;
}

// Inside a string being written: the above and the bytes written as escapes.
inline bool wordMayNeedEscape(std::uint64_t word) {
  return (anyControlOrHighByte(word) | anyByteEqual(word, '"') | anyByteEqual(word, '\\') |
          anyByteEqual(word, '<') | anyByteEqual(word, '>') | anyByteEqual(word, '&')) != 0;
}

inline constexpr std::uint64_t jsonEightSpaces = 0x2020202020202020ull;

}  // namespace tarq
