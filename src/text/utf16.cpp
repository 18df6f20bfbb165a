/*
 * Converts between UTF-8 and UTF-16 without a failure result: what cannot be decoded becomes
 * U+FFFD and the scan goes on. utf8ToUtf16 does the decoding for the other two UTF-8 entry points,
 * which first cut off a tail that more bytes could complete; one drops that tail, the other keeps
 * it in the caller's carry for the next call.
 */
#include "text/utf16.h"

#include "text/utf8.h"

namespace tarq {
namespace {

void appendUtf16(std::u16string& out, char32_t cp) {
  if (cp < 0x10000) {
    out.push_back(static_cast<char16_t>(cp));
    return;
  }
  // U+1F600 leaves 0xF600 here: its upper ten bits, 0x3D, give D83D and its lower ten, 0x200, give
  // DE00.
  cp -= 0x10000;
  out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
  out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
}

// A trailing run that a valid sequence could still complete: a lead byte and
// fewer continuation bytes than it announces, each in its allowed range.
std::size_t incompleteEndLength(std::string_view text) {
  for (std::size_t k = 1; k <= 3 && k <= text.size(); ++k) {
    const std::size_t pos = text.size() - k;
    const unsigned char lead = static_cast<unsigned char>(text[pos]);
    const std::size_t length = utf8SequenceLength(lead);
    // ASCII gives 0 as well as continuation bytes, so the search may step back over a letter; for
    // E2 7A it reaches E2, and the range check below then rejects 7A.
    if (length == 0) continue;
    if (length <= k) return 0;
    for (std::size_t at = 1; at < k; ++at) {
      if (!utf8Continues(lead, at, static_cast<unsigned char>(text[pos + at]))) return 0;
    }
    return k;
  }
  return 0;
}

}  // namespace

std::u16string utf8ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    char32_t cp;
    const std::size_t length = decodeUtf8(text, pos, cp);
    if (length == 0) {
      out.push_back(static_cast<char16_t>(replacementCharacter));
      ++pos;
      continue;
    }
    appendUtf16(out, cp);
    pos += length;
  }
  return out;
}

std::u16string utf8ToUtf16DroppingIncompleteEnd(std::string_view text) {
  return utf8ToUtf16(text.substr(0, text.size() - incompleteEndLength(text)));
}

std::u16string utf8PieceToUtf16(std::string& carry, std::string_view piece) {
  std::string text = std::move(carry);
  text.append(piece);
  const std::size_t complete = text.size() - incompleteEndLength(text);
  // The tail must be saved before resize discards it; this also gives the moved-from carry a
  // definite value again.
  carry.assign(text, complete);
  text.resize(complete);
  return utf8ToUtf16(text);
}

std::string utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      appendUtf8(out, 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00));
      ++i;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      appendUtf8(out, replacementCharacter);
    } else {
      appendUtf8(out, unit);
    }
  }
  return out;
}

}  // namespace tarq
