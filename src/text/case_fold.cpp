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
