// The JSON reader: one pass over the text with an explicit stack of open
// arrays and objects, so nesting depth never reaches the call stack.
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

#include "json/json.h"
#include "json/json_scan.h"
#include "text/utf8.h"

namespace tarq {

static_assert(sizeof(jsonValue) == 12);
static_assert(sizeof(jsonMember) == 2 * sizeof(jsonValue));

namespace {

constexpr std::size_t arenaBlockSize = std::size_t{1} << 20;

std::byte* newBlock(jsonArena& arena, std::size_t bytes) {
  arena.blocks.emplace_back(new std::byte[bytes]);
  return arena.blocks.back().get();
}

}  // namespace

void* allocateInArena(jsonArena& arena, std::size_t bytes) {
  bytes = (bytes + 7) & ~std::size_t{7};
  if (bytes > arenaBlockSize / 4) return newBlock(arena, bytes);  // keeps the current block
  if (bytes > arena.left) {
    arena.next = newBlock(arena, arenaBlockSize);
    arena.left = arenaBlockSize;
  }
  std::byte* result = arena.next;
  arena.next += bytes;
  arena.left -= bytes;
  return result;
}

void setPayload(jsonArena& arena, jsonValue& v, const void* data, std::size_t size) {
  v.head &= 7;
  if (size < jsonLargeSizeFrom) {
    v.head |= static_cast<std::uint32_t>(size) << jsonSizeShift;
    v.text = static_cast<const char*>(data);
    return;
  }
  auto* large = static_cast<jsonLargeSize*>(allocateInArena(arena, sizeof(jsonLargeSize)));
  *large = {size, data};
  v.head |= jsonLargeFlag;
  v.large = large;
}

void replaceText(jsonDocument& document, jsonValue& stringValue, std::string_view text) {
  char* copy = nullptr;
  if (!text.empty()) {
    copy = static_cast<char*>(allocateInArena(document.arena, text.size()));
    std::memcpy(copy, text.data(), text.size());
  }
  setPayload(document.arena, stringValue, copy, text.size());
}

namespace {

// What a byte means inside a string, for the scan that looks for its end.
enum : unsigned char { plainByte, quoteByte, escapeByte, controlByte, highByte };

constexpr auto stringByteClasses = [] {
  std::array<unsigned char, 256> table{};
  for (int c = 0; c < 0x20; ++c) table[c] = controlByte;
  for (int c = 0x80; c < 0x100; ++c) table[c] = highByte;
  table['"'] = quoteByte;
  table['\\'] = escapeByte;
  return table;
}();

struct openContainer {
  bool isObject;
  std::size_t firstPending;  // where its elements (or name/value pairs) begin in `pending`
};

struct reader {
  std::string_view text;
  std::size_t pos = 0;
  jsonDocument* document = nullptr;
  std::vector<jsonValue> pending;  // values of open containers, in text order
  std::vector<openContainer> open;
  std::string scratch;  // decoded text of a string with escapes or bad UTF-8
  bool failed = false;
  jsonError error;
};

bool atEnd(const reader& r) { return r.pos >= r.text.size(); }
unsigned char peek(const reader& r) { return static_cast<unsigned char>(r.text[r.pos]); }

void skipWhiteSpace(reader& r) {
  if (r.pos < r.text.size() && r.text[r.pos] == ' ') {  // indentation comes in long runs
    while (r.pos + 8 <= r.text.size() && loadWord(r.text.data() + r.pos) == jsonEightSpaces) r.pos += 8;
  }
  while (r.pos < r.text.size()) {
    const char c = r.text[r.pos];
    if (c != ' ' && c != '\n' && c != '\r' && c != '\t') return;
    ++r.pos;
  }
}

bool fail(reader& r, std::string description) {
  if (!r.failed) {
    r.failed = true;
    r.error = {std::move(description), r.pos};
  }
  return false;
}

bool failAtEnd(reader& r) { return fail(r, std::string(jsonUnexpectedEnd)); }

// Names a byte for an error description without breaking the line.
std::string describeByte(unsigned char c) {
  if (c >= 0x20 && c < 0x7F) return std::string("'") + static_cast<char>(c) + "'";
  static const char digits[] = "0123456789abcdef";
  return std::string("byte 0x") + digits[c >> 4] + digits[c & 15];
}

// Fails with "unexpected end" at the end of the text, otherwise with what.
bool failAt(reader& r, std::string_view what) {
  if (atEnd(r)) return failAtEnd(r);
  return fail(r, std::string(what) + ", found " + describeByte(peek(r)));
}

bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }

int hexValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads the four hex digits of a \u escape at r.pos.
bool readHex4(reader& r, char32_t& unit) {
  unit = 0;
  for (int i = 0; i < 4; ++i) {
    if (atEnd(r)) return failAtEnd(r);
    const int digit = hexValue(peek(r));
    if (digit < 0) return failAt(r, "expected a hexadecimal digit in a \\u escape");
    unit = (unit << 4) | static_cast<char32_t>(digit);
    ++r.pos;
  }
  return true;
}

// A low surrogate escape directly at r.pos, consumed only when present.
bool takeLowSurrogate(reader& r, char32_t& low) {
  const std::string_view t = r.text;
  const std::size_t p = r.pos;
  if (t.size() - p < 6 || t[p] != '\\' || t[p + 1] != 'u') return false;
  char32_t unit = 0;
  for (std::size_t i = p + 2; i < p + 6; ++i) {
    const int digit = hexValue(static_cast<unsigned char>(t[i]));
    if (digit < 0) return false;
    unit = (unit << 4) | static_cast<char32_t>(digit);
  }
  if (unit < 0xDC00 || unit > 0xDFFF) return false;
  low = unit;
  r.pos = p + 6;
  return true;
}

// Decodes one escape; r.pos is just behind the backslash.
bool decodeEscape(reader& r) {
  if (atEnd(r)) return failAtEnd(r);
  const unsigned char c = peek(r);
  char simple = 0;
  switch (c) {
    case '"': simple = '"'; break;
    case '\\': simple = '\\'; break;
    case '/': simple = '/'; break;
    case 'b': simple = '\b'; break;
    case 'f': simple = '\f'; break;
    case 'n': simple = '\n'; break;
    case 'r': simple = '\r'; break;
    case 't': simple = '\t'; break;
    case 'u': break;
    default: return fail(r, "invalid escape " + describeByte(c) + " in a string");
  }
  ++r.pos;
  if (simple != 0) {
    r.scratch.push_back(simple);
    return true;
  }
  char32_t unit;
  if (!readHex4(r, unit)) return false;
  if (unit >= 0xD800 && unit <= 0xDBFF) {
    char32_t low;
    if (takeLowSurrogate(r, low)) {
      unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
    } else {
      unit = replacementCharacter;  // a following escape is decoded by itself
    }
  } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
    unit = replacementCharacter;
  }
  appendUtf8(r.scratch, unit);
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
    if (i >= size) break;
    const unsigned char kind = stringByteClasses[static_cast<unsigned char>(text[i])];
    if (kind == quoteByte) return i;
    if (kind != highByte) break;
    char32_t cp;
    const std::size_t length = decodeUtf8(text, i, cp);
    if (length == 0) break;
    i += length;
  }
  stop = i;
  return std::string_view::npos;
}

// Decodes the rest of a string from r.pos into r.scratch, up to and
// including the closing quotation mark.
bool decodeStringTail(reader& r) {
  const std::string_view t = r.text;
  while (!atEnd(r)) {
    const unsigned char c = peek(r);
    if (c == '"') {
      ++r.pos;
      return true;
    }
    if (c == '\\') {
      ++r.pos;
      if (!decodeEscape(r)) return false;
    } else if (c < 0x20) {
      return fail(r, "control character " + describeByte(c) + " inside a string");
    } else if (c >= 0x80) {
      char32_t cp;
      const std::size_t length = decodeUtf8(t, r.pos, cp);
      if (length == 0) {
        appendUtf8(r.scratch, replacementCharacter);
        ++r.pos;
      } else {
        r.scratch.append(t.substr(r.pos, length));
        r.pos += length;
      }
    } else {
      std::size_t end = r.pos + 1;
      while (end < t.size() && stringByteClasses[static_cast<unsigned char>(t[end])] == plainByte) ++end;
      r.scratch.append(t.substr(r.pos, end - r.pos));
      r.pos = end;
    }
  }
  return failAtEnd(r);
}

// Reads a string; r.pos is at its opening quotation mark.
bool readString(reader& r, jsonValue& value) {
  const std::size_t start = r.pos + 1;
  std::size_t stop = 0;
  const std::size_t close = scanPlainString(r.text, start, stop);
  setKind(value, jsonKind::string);
  if (close != std::string_view::npos) {
    setPayload(r.document->arena, value, r.text.data() + start, close - start);
    r.pos = close + 1;
    return true;
  }
  r.scratch.assign(r.text.substr(start, stop - start));
  r.pos = stop;
  if (!decodeStringTail(r)) return false;
  replaceText(*r.document, value, r.scratch);
  return true;
}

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
    if (number[i] == '+' || number[i] == '-') negative = number[i++] == '-';
    for (; i < number.size(); ++i) {
      if (exponent < 1000000000) exponent = exponent * 10 + (number[i] - '0');
    }
    if (negative) exponent = -exponent;
  }
  for (std::size_t k = intStart; k < intEnd; ++k) {
    if (number[k] != '0') return static_cast<long long>(intEnd - 1 - k) + exponent >= 0;
  }
  for (std::size_t k = fracStart; k < fracEnd; ++k) {
    if (number[k] != '0') return -static_cast<long long>(k - fracStart + 1) + exponent >= 0;
  }
  return false;
}

// Checks the number grammar from r.pos and returns the end of the number.
bool scanNumber(reader& r, std::size_t& end) {
  const std::string_view t = r.text;
  std::size_t i = r.pos;
  auto failHere = [&](std::string_view what) {
    r.pos = i;
    return failAt(r, what);
  };
  if (t[i] == '-') ++i;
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
  end = i;
  return true;
}

bool readNumber(reader& r, jsonValue& value) {
  std::size_t end = 0;
  if (!scanNumber(r, end)) return false;
  const std::string_view number = r.text.substr(r.pos, end - r.pos);
  double d = 0;
  const auto result = std::from_chars(number.data(), number.data() + number.size(), d);
  if (result.ec == std::errc::result_out_of_range || (result.ec == std::errc() && std::isinf(d))) {
    if (numberTooLarge(number)) return fail(r, "number " + std::string(number.substr(0, 40)) + " is out of range");
    d = number[0] == '-' ? -0.0 : 0.0;
  } else if (result.ec != std::errc() || result.ptr != number.data() + number.size()) {
    return fail(r, "invalid number");  // the grammar was checked, so this is not expected
  }
  setKind(value, jsonKind::number);
  value.number = d;
  r.pos = end;
  return true;
}

bool readLiteral(reader& r, std::string_view word, jsonValue& value) {
  for (char expected : word) {
    if (atEnd(r)) return failAtEnd(r);
    if (r.text[r.pos] != expected) return failAt(r, "invalid literal, expected " + std::string(word));
    ++r.pos;
  }
  if (word == "null") {
    setKind(value, jsonKind::null);
  } else {
    setKind(value, jsonKind::boolean);
    value.boolean = word == "true";
  }
  return true;
}

// Reads a member name and its colon, leaving r.pos at the member's value.
bool readMemberName(reader& r) {
  skipWhiteSpace(r);
  if (atEnd(r) || peek(r) != '"') return failAt(r, "expected a string as member name");
  jsonValue name;
  if (!readString(r, name)) return false;
  r.pending.push_back(name);
  skipWhiteSpace(r);
  if (atEnd(r) || peek(r) != ':') return failAt(r, "expected ':' after a member name");
  ++r.pos;
  return true;
}

// Moves the values of the innermost open container into the arena.
jsonValue closeContainer(reader& r) {
  const openContainer top = r.open.back();
  r.open.pop_back();
  const std::size_t count = r.pending.size() - top.firstPending;
  jsonValue value;
  setKind(value, top.isObject ? jsonKind::object : jsonKind::array);
  if (count > 0) {
    void* storage = allocateInArena(r.document->arena, count * sizeof(jsonValue));
    std::memcpy(storage, r.pending.data() + top.firstPending, count * sizeof(jsonValue));
    setPayload(r.document->arena, value, storage, top.isObject ? count / 2 : count);
  }
  r.pending.resize(top.firstPending);
  return value;
}

// Opens an array or object at r.pos. Returns true with `closed` set when
// it is empty and already complete.
bool openContainerAt(reader& r, bool isObject, jsonValue& closed, bool& isClosed) {
  if (r.open.size() >= jsonMaxDepth) return fail(r, "arrays and objects nested more than 10000 levels deep");
  ++r.pos;
  r.open.push_back({isObject, r.pending.size()});
  skipWhiteSpace(r);
  isClosed = !atEnd(r) && peek(r) == (isObject ? '}' : ']');
  if (isClosed) {
    ++r.pos;
    closed = closeContainer(r);
    return true;
  }
  return !isObject || readMemberName(r);
}

// Reads the value at r.pos. A complete value is stored in `value` with
// complete = true; an opened, non-empty container leaves complete = false.
bool readValueStart(reader& r, jsonValue& value, bool& complete) {
  skipWhiteSpace(r);
  if (atEnd(r)) return failAtEnd(r);
  complete = true;
  switch (peek(r)) {
    case '{': return openContainerAt(r, true, value, complete);
    case '[': return openContainerAt(r, false, value, complete);
    case '"': return readString(r, value);
    case 't': return readLiteral(r, "true", value);
    case 'f': return readLiteral(r, "false", value);
    case 'n': return readLiteral(r, "null", value);
    default:
      if (peek(r) == '-' || isDigit(peek(r))) return readNumber(r, value);
      return failAt(r, "expected a value");
  }
}

// After a value inside a container: a comma leads to the next value
// (more = true); a closing bracket completes the container into `value`.
bool readAfterValue(reader& r, jsonValue& value, bool& more) {
  skipWhiteSpace(r);
  if (atEnd(r)) return failAtEnd(r);
  const bool isObject = r.open.back().isObject;
  const unsigned char c = peek(r);
  if (c == ',') {
    ++r.pos;
    more = true;
    return !isObject || readMemberName(r);
  }
  if (c == (isObject ? '}' : ']')) {
    ++r.pos;
    more = false;
    value = closeContainer(r);
    return true;
  }
  return failAt(r, isObject ? "expected ',' or '}' after a member" : "expected ',' or ']' after an element");
}

bool readDocument(reader& r) {
  jsonValue value;
  bool complete = false;
  for (;;) {
    if (!readValueStart(r, value, complete)) return false;
    if (!complete) continue;  // the first value of a new container comes next
    for (;;) {
      if (r.open.empty()) {
        r.document->root = value;
        return true;
      }
      r.pending.push_back(value);
      bool more = false;
      if (!readAfterValue(r, value, more)) return false;
      if (more) break;
    }
  }
}

}  // namespace

jsonReadResult readJSON(std::string_view text) {
  jsonReadResult result;
  reader r;
  r.text = text;
  r.document = &result.document;
  r.pending.reserve(256);
  if (readDocument(r)) {
    skipWhiteSpace(r);
    if (!atEnd(r)) fail(r, "unexpected " + describeByte(peek(r)) + " after the top-level value");
  }
  result.ok = !r.failed;
  if (r.failed) {
    result.error = std::move(r.error);
    result.document = {};
  }
  return result;
}

}  // namespace tarq
