#pragma once
// The oracle's view of UTF-8: the well-formed byte sequences as Unicode
// lists them (table 3-7 of the standard), and encoding a code point.
#include <cstddef>
#include <string>
#include <string_view>

namespace tarq::oracle {

// The length of the well-formed sequence that begins at text[at], or 0 when
// the byte there begins none (a stray continuation byte, an overlong form, a
// surrogate, a value above U+10FFFF, or a sequence cut short).
inline std::size_t wellFormedLength(std::string_view text, std::size_t at) {
  struct form {
    unsigned char leadLow, leadHigh;
    std::size_t length;
    unsigned char next[3][2];  // the range of each byte after the lead byte
  };
  static constexpr form forms[] = {
      {0x00, 0x7F, 1, {}},
      {0xC2, 0xDF, 2, {{0x80, 0xBF}}},
      {0xE0, 0xE0, 3, {{0xA0, 0xBF}, {0x80, 0xBF}}},
      {0xE1, 0xEC, 3, {{0x80, 0xBF}, {0x80, 0xBF}}},
      {0xED, 0xED, 3, {{0x80, 0x9F}, {0x80, 0xBF}}},
      {0xEE, 0xEF, 3, {{0x80, 0xBF}, {0x80, 0xBF}}},
      {0xF0, 0xF0, 4, {{0x90, 0xBF}, {0x80, 0xBF}, {0x80, 0xBF}}},
      {0xF1, 0xF3, 4, {{0x80, 0xBF}, {0x80, 0xBF}, {0x80, 0xBF}}},
      {0xF4, 0xF4, 4, {{0x80, 0x8F}, {0x80, 0xBF}, {0x80, 0xBF}}},
  };
  const unsigned char lead = static_cast<unsigned char>(text[at]);
  for (const form& f : forms) {
    if (lead < f.leadLow || lead > f.leadHigh) continue;
    if (text.size() - at < f.length) return 0;
    for (std::size_t k = 1; k < f.length; ++k) {
      const unsigned char b = static_cast<unsigned char>(text[at + k]);
      if (b < f.next[k - 1][0] || b > f.next[k - 1][1]) return 0;
    }
    return f.length;
  }
  return 0;
}

inline void appendCodePoint(std::string& out, char32_t cp) {
  auto put = [&out](char32_t byte) { out.push_back(static_cast<char>(byte)); };
  if (cp < 0x80) {
    put(cp);
  } else if (cp < 0x800) {
    put(0xC0 | (cp >> 6));
    put(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    put(0xE0 | (cp >> 12));
    put(0x80 | ((cp >> 6) & 0x3F));
    put(0x80 | (cp & 0x3F));
  } else {
    put(0xF0 | (cp >> 18));
    put(0x80 | ((cp >> 12) & 0x3F));
    put(0x80 | ((cp >> 6) & 0x3F));
    put(0x80 | (cp & 0x3F));
  }
}

}  // namespace tarq::oracle
