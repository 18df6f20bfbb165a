#include "text/case_fold.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "text/ascii.h"
#include "text/utf8.h"

namespace tarq {
namespace {

// Code points first, first + stride, ..., last all fold to cp + delta.
struct foldRun {
  std::uint32_t first;
  std::uint32_t last;
  std::uint8_t stride;
  std::int32_t delta;
};

constexpr foldRun foldRuns[] = {
#include "text/case_fold_table.inc"
};

// The code points that simple case folding joins to others without being
// one of a pair of letters that map to each other both ways: each keeps its
// own case under foldCasePair. Taken from the simple uppercase and lowercase
// mappings of Unicode 15.0 (none lies beyond U+FFFF); without them, every
// class of code points that fold alike is one such pair.
constexpr char32_t oneWayFoldings[] = {
    0x00B5,                                                  // micro sign (to mu)
    0x00DF,                                                  // sharp s (capital sharp s folds to it)
    0x017F,                                                  // long s
    0x01C5, 0x01C8, 0x01CB, 0x01F2,                          // titlecase digraphs
    0x0345,                                                  // combining iota subscript
    0x03C2, 0x03D0, 0x03D1, 0x03D5, 0x03D6, 0x03F0, 0x03F1,  // final sigma, Greek symbol forms
    0x03F4, 0x03F5,
    0x1C80, 0x1C81, 0x1C82, 0x1C83, 0x1C84, 0x1C85, 0x1C86,  // Cyrillic variant forms
    0x1C87, 0x1C88,
    0x1E9B, 0x1E9E,                                          // long s with dot, capital sharp s
    0x1FBE,                                                  // Greek prosgegrammeni
    0x2126, 0x212A, 0x212B,                                  // ohm, Kelvin and angstrom signs
};

// One character of text at pos: a decoded code point, or a lone byte that
// did not begin a valid sequence (marked so it never equals a code point).
struct unit {
  char32_t value;
  bool rawByte;
  std::size_t length;
};

unit readUnit(std::string_view text, std::size_t pos) {
  char32_t cp = 0;
  const std::size_t length = decodeUtf8(text, pos, cp);
  if (length == 0) return {static_cast<unsigned char>(text[pos]), true, 1};
  return {foldCase(cp), false, length};
}

}  // namespace

char32_t foldCase(char32_t cp) {
  if (cp < 0x80) return asciiLower(cp);
  // The last run that starts at or before cp is the only one that can hold it.
  const foldRun* next = std::upper_bound(std::begin(foldRuns), std::end(foldRuns), cp,
                                         [](char32_t c, const foldRun& run) { return c < run.first; });
  if (next == std::begin(foldRuns)) return cp;
  const foldRun& run = *(next - 1);
  if (cp > run.last || (cp - run.first) % run.stride != 0) return cp;
  return static_cast<char32_t>(static_cast<std::int32_t>(cp) + run.delta);
}

char32_t foldCasePair(char32_t cp) {
  if (std::binary_search(std::begin(oneWayFoldings), std::end(oneWayFoldings), cp)) return cp;
  return foldCase(cp);
}

bool equalFold(std::string_view a, std::string_view b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const unsigned char ca = static_cast<unsigned char>(a[i]);
    const unsigned char cb = static_cast<unsigned char>(b[j]);
    if (ca < 0x80 && cb < 0x80) {  // the common case: two ASCII bytes
      if (asciiLower(ca) != asciiLower(cb)) return false;
      ++i, ++j;
      continue;
    }
    const unit ua = readUnit(a, i);
    const unit ub = readUnit(b, j);
    if (ua.value != ub.value || ua.rawByte != ub.rawByte) return false;
    i += ua.length;
    j += ub.length;
  }
  return i == a.size() && j == b.size();
}

}  // namespace tarq
