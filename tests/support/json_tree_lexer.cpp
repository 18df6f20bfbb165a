// The oracle's token reading, over a whole text.
#include "json_tree_lexer.h"

#include <array>
#include <charconv>
#include <cmath>

#include "json/json_scan.h"
#include "text/utf8.h"

namespace tarq::oracle {

namespace {

// What a byte means inside a string, for the scan that looks for its end.
enum : unsigned char { plainByte, quoteByte, escapeByte, controlByte, highByte };

// Bytes that get no entry stay 0, which is plainByte because it is the first enumerator. That
// covers printable ASCII and also 0x7F, which a string may hold as it is.
constexpr auto stringByteClasses = [] {
  std::array<unsigned char, 256> table{};
  for (int c = 0; c < 0x20; ++c) table[c] = controlByte;
  for (int c = 0x80; c < 0x100; ++c) table[c] = highByte;
  table['"'] = quoteByte;
  table['\\'] = escapeByte;
  return table;
}();

// Names a byte for an error description without breaking the line.
std::string describeByte(unsigned char c) {
  if (c >= 0x20 && c < 0x7F) return std::string("'") + static_cast<char>(c) + "'";
  static const char digits[] = "0123456789abcdef";
  return std::string("byte 0x") + digits[c >> 4] + digits[c & 15];
}

// Returns -1 for a byte that is no hex digit, so callers test the sign before they shift the value
// in.
int hexValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads the four hex digits of a \u escape at c.pos.
bool readHex4(jsonCursor& c, char32_t& unit) {
  unit = 0;
  for (int i = 0; i < 4; ++i) {
    // Tested before each digit, so a text that stops inside the escape is reported as ended, not
    // as a bad digit.
    if (atEnd(c)) return failAtEnd(c);
    const int digit = hexValue(peek(c));
    if (digit < 0) return failAt(c, "expected a hexadecimal digit in a \\u escape");
    // Each digit moves the earlier ones up four bits: 00e9 gives 0, 0, 0xE, then 0xE9.
    unit = (unit << 4) | static_cast<char32_t>(digit);
    ++c.pos;
  }
  return true;
}

// A low surrogate escape directly at c.pos, consumed only when present.
bool takeLowSurrogate(jsonCursor& c, char32_t& low) {
  const std::string_view t = c.text;
  const std::size_t p = c.pos;
  // Six bytes are the backslash, the u and four digits. The subtraction cannot wrap, because
  // readHex4 leaves c.pos at or before the end of the text.
  if (t.size() - p < 6 || t[p] != '\\' || t[p + 1] != 'u') return false;
  char32_t unit = 0;
  // Walks a local index, so every false return leaves c.pos at the backslash and decodeStringTail
  // then decodes that escape in its own right.
  for (std::size_t i = p + 2; i < p + 6; ++i) {
    const int digit = hexValue(static_cast<unsigned char>(t[i]));
    if (digit < 0) return false;
    unit = (unit << 4) | static_cast<char32_t>(digit);
  }
  if (unit < 0xDC00 || unit > 0xDFFF) return false;
  low = unit;
  c.pos = p + 6;
  return true;
}

// Decodes one escape; c.pos is just behind the backslash.
bool decodeEscape(jsonCursor& c) {
  if (atEnd(c)) return failAtEnd(c);
  const unsigned char e = peek(c);
  char simple = 0;
  switch (e) {
    case '"': simple = '"'; break;
    case '\\': simple = '\\'; break;
    case '/': simple = '/'; break;
    case 'b': simple = '\b'; break;
    case 'f': simple = '\f'; break;
    case 'n': simple = '\n'; break;
    case 'r': simple = '\r'; break;
    case 't': simple = '\t'; break;
    case 'u': break;
    // Fails before c.pos moves on, so the error offset is that of the letter behind the backslash.
    default: return fail(c, "invalid escape " + describeByte(e) + " in a string");
  }
  ++c.pos;
  if (simple != 0) {
    c.scratch.push_back(simple);
    return true;
  }
  char32_t unit;
  if (!readHex4(c, unit)) return false;
  if (unit >= 0xD800 && unit <= 0xDBFF) {
    char32_t low;
    if (takeLowSurrogate(c, low)) {
      unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
    } else {
      unit = replacementCharacter;  // a following escape is decoded by itself
    }
  } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
    // A low half that follows a high one was already consumed by takeLowSurrogate, so one met here
    // stands alone.
    unit = replacementCharacter;
  }
  appendUtf8(c.scratch, unit);
  return true;
}

// Finds the end of a string that needs no decoding. Returns the position of
// its closing quotation mark, or npos when decoding is needed from `stop`.
std::size_t scanPlainString(std::string_view text, std::size_t from, std::size_t& stop) {
  std::size_t i = from;
  const std::size_t size = text.size();
  for (;;) {
    while (i + 8 <= size && !wordMayEndPlainRead(loadWord(text.data() + i))) i += 8;
    while (i < size && stringByteClasses[static_cast<unsigned char>(text[i])] == plainByte) ++i;
    // The text ended without a closing quotation mark; stop becomes the text's size, and
    // decodeStringTail then reports the unexpected end.
    if (i >= size) break;
    const unsigned char kind = stringByteClasses[static_cast<unsigned char>(text[i])];
    if (kind == quoteByte) return i;
    // A backslash or control character is left to decodeStringTail, which decodes the one and
    // rejects the other.
    if (kind != highByte) break;
    char32_t cp;
    const std::size_t length = decodeUtf8(text, i, cp);
    // Ill-formed UTF-8 has to be replaced, so the string can no longer be a plain view of the
    // text.
    if (length == 0) break;
    i += length;
  }
  stop = i;
  return std::string_view::npos;
}

// Decodes the rest of a string from c.pos into c.scratch, up to and
// including the closing quotation mark.
bool decodeStringTail(jsonCursor& c) {
  const std::string_view t = c.text;
  while (!atEnd(c)) {
    const unsigned char b = peek(c);
    // This test must come before the plain branch at the bottom, which takes its first byte
    // without looking at it.
    if (b == '"') {
      ++c.pos;
      return true;
    }
    if (b == '\\') {
      ++c.pos;
      if (!decodeEscape(c)) return false;
    } else if (b < 0x20) {
      return fail(c, "control character " + describeByte(b) + " inside a string");
    } else if (b >= 0x80) {
      char32_t cp;
      const std::size_t length = decodeUtf8(t, c.pos, cp);
      if (length == 0) {
        // One replacement character for one bad byte: decoding resumes at the very next byte,
        // which may begin a good sequence.
        appendUtf8(c.scratch, replacementCharacter);
        ++c.pos;
      } else {
        c.scratch.append(t.substr(c.pos, length));
        c.pos += length;
      }
    } else {
      // Starts one further on because b itself is known to be plain here. The whole run is then
      // copied with one append.
      std::size_t end = c.pos + 1;
      while (end < t.size() && stringByteClasses[static_cast<unsigned char>(t[end])] == plainByte) ++end;
      c.scratch.append(t.substr(c.pos, end - c.pos));
      c.pos = end;
    }
  }
  return failAtEnd(c);
}

// Returns i unchanged when no digit stands there, and text.size() when the digits run to the end.
std::size_t skipDigits(std::string_view text, std::size_t i) {
  while (i < text.size() && isDigit(static_cast<unsigned char>(text[i]))) ++i;
  return i;
}

// True when a number that std::from_chars could not represent is too large
// (rather than too small): its leading digit stands at 10^0 or above.
bool numberTooLarge(std::string_view number) {
  std::size_t i = number[0] == '-' ? 1 : 0;
  const std::size_t intStart = i;
  i = skipDigits(number, i);
  const std::size_t intEnd = i;
  std::size_t fracStart = intEnd, fracEnd = intEnd;
  if (i < number.size() && number[i] == '.') {
    fracStart = i + 1;
    fracEnd = i = skipDigits(number, i + 1);
  }
  long long exponent = 0;
  if (i < number.size()) {
    ++i;  // e or E
    bool negative = false;
    // Reading behind the e needs no bounds check, as scanNumber has already required a digit in
    // the exponent.
    if (number[i] == '+' || number[i] == '-') negative = number[i++] == '-';
    for (; i < number.size(); ++i) {
      // Further digits are dropped once the exponent reaches 1000000000, so a very long one cannot
      // overflow. By then its sign decides the answer for any text of realistic length.
      if (exponent < 1000000000) exponent = exponent * 10 + (number[i] - '0');
    }
    if (negative) exponent = -exponent;
  }
  for (std::size_t k = intStart; k < intEnd; ++k) {
    // The first nonzero digit settles it. In 12e400 the 1 stands one place above the units, so 1 +
    // 400 = 401 and the number is too large.
    if (number[k] != '0') return static_cast<long long>(intEnd - 1 - k) + exponent >= 0;
  }
  for (std::size_t k = fracStart; k < fracEnd; ++k) {
    // The first digit behind the point counts as -1. In 0.01e-400 the 1 gives -2 - 400 = -402, so
    // the number is too small.
    if (number[k] != '0') return -static_cast<long long>(k - fracStart + 1) + exponent >= 0;
  }
  return false;
}

// Checks the number grammar from c.pos and returns the end of the number.
bool scanNumber(jsonCursor& c, std::size_t& end) {
  const std::string_view t = c.text;
  std::size_t i = c.pos;
  // Moves the cursor to the byte that broke the grammar, so both the offset and the byte named in
  // the description are taken there.
  auto failHere = [&](std::string_view what) {
    c.pos = i;
    return failAt(c, what);
  };
  if (t[i] == '-') ++i;
  // A leading zero is the whole integer part. For 012 the number ends behind the 0, and the 1 is
  // left for whoever reads next.
  if (i < t.size() && t[i] == '0') {
    ++i;
  } else {
    if (i >= t.size() || !isDigit(static_cast<unsigned char>(t[i]))) return failHere("expected a digit in a number");
    i = skipDigits(t, i);
  }
  if (i < t.size() && t[i] == '.') {
    ++i;
    if (i >= t.size() || !isDigit(static_cast<unsigned char>(t[i]))) return failHere("expected a digit after the decimal point");
    i = skipDigits(t, i);
  }
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    if (i >= t.size() || !isDigit(static_cast<unsigned char>(t[i]))) return failHere("expected a digit in the exponent");
    i = skipDigits(t, i);
  }
  // Success leaves c.pos at the start of the number, which readNumberToken needs to cut out its
  // digits.
  end = i;
  return true;
}

}  // namespace

// Stops at the first byte that is not one of the four JSON white space characters, or at the end;
// it never fails.
void skipWhiteSpace(jsonCursor& c) {
  const std::string_view t = c.text;
  if (c.pos < t.size() && t[c.pos] == ' ') {  // indentation comes in long runs
    while (c.pos + 8 <= t.size() && loadWord(t.data() + c.pos) == jsonEightSpaces) c.pos += 8;
  }
  while (c.pos < t.size()) {
    const char b = t[c.pos];
    if (b != ' ' && b != '\n' && b != '\r' && b != '\t') return;
    ++c.pos;
  }
}

bool fail(jsonCursor& c, std::string description) {
  if (!c.failed) {
    c.failed = true;
    // The offset is the cursor position at this moment, so callers must place c.pos before they
    // report.
    c.error = {std::move(description), c.pos};
  }
  return false;
}

bool failAtEnd(jsonCursor& c) { return fail(c, std::string(jsonUnexpectedEnd)); }

bool failAt(jsonCursor& c, std::string_view what) {
  // Needed before peek, which would otherwise read behind the end of the text.
  if (atEnd(c)) return failAtEnd(c);
  return fail(c, std::string(what) + ", found " + describeByte(peek(c)));
}

bool failTooDeep(jsonCursor& c) { return fail(c, "arrays and objects nested more than 10000 levels deep"); }

// Reads the byte at c.pos, so the caller must have ruled out the end of the text.
bool failAfterTopLevelValue(jsonCursor& c) {
  return fail(c, "unexpected " + describeByte(peek(c)) + " after the top-level value");
}

bool readStringToken(jsonCursor& c, std::string_view& text, bool& decoded) {
  const std::size_t start = c.pos + 1;
  std::size_t stop = 0;
  const std::size_t close = scanPlainString(c.text, start, stop);
  if (close != std::string_view::npos) {
    text = c.text.substr(start, close - start);
    decoded = false;
    c.pos = close + 1;
    return true;
  }
  // Keeps the part already scanned and decodes only from stop on. Assigning discards the previous
  // decoded string, which ends the life of earlier views of scratch.
  c.scratch.assign(c.text.substr(start, stop - start));
  c.pos = stop;
  if (!decodeStringTail(c)) return false;
  text = c.scratch;
  decoded = true;
  return true;
}

bool readNumberToken(jsonCursor& c, double& number, std::string_view& text) {
  std::size_t end = 0;
  if (!scanNumber(c, end)) return false;
  const std::string_view digits = c.text.substr(c.pos, end - c.pos);
  double d = 0;
  const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), d);
  if (result.ec == std::errc::result_out_of_range || (result.ec == std::errc() && std::isinf(d))) {
    // c.pos is still at the first byte of the number, so that is the error offset. The description
    // quotes at most 40 characters, however long the number is.
    if (numberTooLarge(digits)) return fail(c, "number " + std::string(digits.substr(0, 40)) + " is out of range");
    // Too small for a double is no error: -1e-400 reads as -0.0, keeping its sign.
    d = digits[0] == '-' ? -0.0 : 0.0;
  } else if (result.ec != std::errc() || result.ptr != digits.data() + digits.size()) {
    return fail(c, "invalid number");  // the grammar was checked, so this is not expected
  }
  number = d;
  text = digits;
  c.pos = end;
  return true;
}

bool readLiteralToken(jsonCursor& c, std::string_view word) {
  for (char expected : word) {
    if (atEnd(c)) return failAtEnd(c);
    // The cursor has passed the letters that matched, so nulx is reported at the x. What follows a
    // complete word is not looked at: nullx succeeds with c.pos at the x.
    if (c.text[c.pos] != expected) return failAt(c, "invalid literal, expected " + std::string(word));
    ++c.pos;
  }
  return true;
}

}  // namespace tarq::oracle
