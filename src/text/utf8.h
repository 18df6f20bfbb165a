#pragma once
// Strict UTF-8 decoding and encoding, shared by the JSON reader, the case
// folding and the conversions at the system boundary.
#include <cstddef>
#include <string>
#include <string_view>

namespace tarq {

inline constexpr char32_t replacementCharacter = 0xFFFD;

// The length of the sequence that lead begins, 2 to 4; 0 when lead begins
// no multi-byte sequence: ASCII, a continuation byte, C0 and C1 (overlong
// forms only), F5 and above (beyond U+10FFFF).
constexpr std::size_t utf8SequenceLength(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// True when b may stand at position at (1 to 3) of the sequence that lead
// begins: a continuation byte, and in the second place one that keeps out
// overlong forms (after E0, F0), encoded surrogates (after ED) and values
// above U+10FFFF (after F4).
constexpr bool utf8Continues(unsigned char lead, std::size_t at, unsigned char b) {
  if (at > 1) return (b & 0xC0) == 0x80;
  const unsigned char low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
  const unsigned char high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
  return b >= low && b <= high;
}

// Decodes the sequence that begins at text[pos]. Returns its length (1 to 4)
// and stores the code point in cp; returns 0 when the byte at pos does not
// begin a valid sequence: a stray continuation byte, an overlong form, an
// encoded surrogate, a value above U+10FFFF, or a sequence cut short.
inline std::size_t decodeUtf8(std::string_view text, std::size_t pos, char32_t& cp) {
  const unsigned char lead = static_cast<unsigned char>(text[pos]);
  if (lead < 0x80) {
    cp = lead;
    return 1;
  }
  const std::size_t length = utf8SequenceLength(lead);
  if (length == 0 || text.size() - pos < length) return 0;
  char32_t value = lead & (0x7F >> length);  // the lead byte's payload bits
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char b = static_cast<unsigned char>(text[pos + i]);
    if (!utf8Continues(lead, i, b)) return 0;
    value = (value << 6) | (b & 0x3F);
  }
  cp = value;
  return length;
}

// Appends the UTF-8 form of cp, which must be a Unicode scalar value.
inline void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace tarq
