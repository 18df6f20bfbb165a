#include "json/json_string_bytes.h"

#include <algorithm>

#include "json/json_escapes.h"
#include "text/utf8.h"

namespace tarq {

namespace {

struct stringDecoding {
  std::string_view raw;
  std::string& text;
  std::vector<std::uint32_t>& rawAt;
  std::size_t at = 0;
};

// The code unit of a \u escape at raw[at] (the backslash), or -1.
long unitAt(std::string_view raw, std::size_t at) {
  if (at + 6 > raw.size() || raw[at] != '\\' || raw[at + 1] != 'u') return -1;
  long unit = 0;
  for (std::size_t i = at + 2; i < at + 6; ++i) {
    const int digit = hexDigitValue(static_cast<unsigned char>(raw[i]));
    if (digit < 0) return -1;
    unit = unit * 16 + digit;
  }
  return unit;
}

void put(stringDecoding& d, std::size_t from, char32_t cp) {
  const std::size_t before = d.text.size();
  appendUtf8(d.text, cp);
  d.rawAt.insert(d.rawAt.end(), d.text.size() - before, static_cast<std::uint32_t>(from));
}

// A \u escape, and the low half of a surrogate pair that follows one.
void takeUnicodeEscape(stringDecoding& d, long unit) {
  const std::size_t from = d.at;
  d.at += 6;
  if (unit >= 0xD800 && unit <= 0xDBFF) {
    const long low = unitAt(d.raw, d.at);
    if (low >= 0xDC00 && low <= 0xDFFF) {
      d.at += 6;
      put(d, from, 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (static_cast<char32_t>(low) - 0xDC00));
      return;
    }
  }
  const bool surrogate = unit >= 0xD800 && unit <= 0xDFFF;  // one standing alone
  put(d, from, surrogate ? replacementCharacter : static_cast<char32_t>(unit));
}

}  // namespace

void decodeJSONStringKeepingBytes(std::string_view raw, std::string& text, std::vector<std::uint32_t>& rawAt) {
  text.clear();
  rawAt.clear();
  stringDecoding d{raw, text, rawAt};
  while (d.at < raw.size()) {
    // The bytes up to the next escape stand for themselves.
    const std::size_t escape = std::min(raw.find('\\', d.at), raw.size());
    text.append(raw.substr(d.at, escape - d.at));
    for (; d.at < escape; ++d.at) rawAt.push_back(static_cast<std::uint32_t>(d.at));
    if (d.at == raw.size()) break;
    const char simple = d.at + 1 < raw.size() ? simpleEscapeValue(static_cast<unsigned char>(raw[d.at + 1])) : 0;
    if (simple != 0) {
      text.push_back(simple);
      rawAt.push_back(static_cast<std::uint32_t>(d.at));
      d.at += 2;
    } else if (const long unit = unitAt(raw, d.at); unit >= 0) {
      takeUnicodeEscape(d, unit);
    } else {
      text.push_back(raw[d.at]);  // not an escape the reader accepts: kept as it is
      rawAt.push_back(static_cast<std::uint32_t>(d.at++));
    }
  }
  rawAt.push_back(static_cast<std::uint32_t>(raw.size()));
}

}  // namespace tarq
