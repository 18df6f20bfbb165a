// The oracle's reader: the reading rules over the whole text at once, with
// the open arrays and objects on a stack of their own. The first failure is
// thrown to readJSON, with the program's wording of it.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>

#include "json_tree.h"
#include "utf8_forms.h"

namespace tarq::oracle {

jsonValue::~jsonValue() {
  // Children are moved out before they are freed, so freeing a tree nested
  // 10000 deep never nests 10000 calls.
  std::vector<jsonValue> loose;
  auto takeChildren = [&loose](jsonValue& v) {
    for (jsonValue& element : v.elements) loose.push_back(std::move(element));
    for (jsonMember& member : v.members) loose.push_back(std::move(member.value));
    v.elements.clear();
    v.members.clear();
  };
  takeChildren(*this);
  while (!loose.empty()) {
    jsonValue last = std::move(loose.back());
    loose.pop_back();
    takeChildren(last);
  }
}

namespace {

constexpr std::size_t maxOpen = 10000;
constexpr std::string_view replacement = "\xEF\xBF\xBD";  // U+FFFD

struct readFailure {
  jsonError error;
};

// A byte as the program names it in a description: printable ASCII quoted,
// anything else by its value.
std::string nameOfByte(unsigned char b) {
  char name[16];
  if (b >= 0x20 && b <= 0x7E) {
    std::snprintf(name, sizeof name, "'%c'", b);
  } else {
    std::snprintf(name, sizeof name, "byte 0x%02x", b);
  }
  return name;
}

bool isDigit(unsigned char b) { return b >= '0' && b <= '9'; }

struct textReader {
  std::string_view text;
  std::size_t at = 0;

  bool atEnd() const { return at == text.size(); }
  unsigned char byte() const { return static_cast<unsigned char>(text[at]); }
  bool sees(char b) const { return !atEnd() && text[at] == b; }

  [[noreturn]] void fail(std::string description) const { throw readFailure{{std::move(description), at}}; }
  [[noreturn]] void failAtEnd() const { fail(std::string(jsonUnexpectedEnd)); }
  // What was expected here, and the byte found instead.
  [[noreturn]] void failExpecting(std::string_view expected) const {
    if (atEnd()) failAtEnd();
    fail(std::string(expected) + ", found " + nameOfByte(byte()));
  }

  void skipWhiteSpace() {
    while (!atEnd() && (byte() == ' ' || byte() == '\t' || byte() == '\n' || byte() == '\r')) ++at;
  }
};

char32_t readFourHexDigits(textReader& r) {
  char32_t unit = 0;
  for (int i = 0; i < 4; ++i) {
    if (r.atEnd()) r.failAtEnd();
    const unsigned char b = r.byte();
    int digit = -1;
    if (isDigit(b)) digit = b - '0';
    if (b >= 'a' && b <= 'f') digit = b - 'a' + 10;
    if (b >= 'A' && b <= 'F') digit = b - 'A' + 10;
    if (digit < 0) r.failExpecting("expected a hexadecimal digit in a \\u escape");
    unit = unit * 16 + static_cast<char32_t>(digit);
    ++r.at;
  }
  return unit;
}

bool isHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// One of the escapes that stand for one character; r.at is at its letter.
char readShortEscape(textReader& r) {
  if (r.atEnd()) r.failAtEnd();
  const unsigned char b = r.byte();
  const std::string_view letters = "\"\\/bfnrt";
  const std::string_view meanings = "\"\\/\b\f\n\r\t";
  const std::size_t which = letters.find(static_cast<char>(b));
  if (which == std::string_view::npos) r.fail("invalid escape " + nameOfByte(b) + " in a string");
  ++r.at;
  return meanings[which];
}

// A string from its opening quotation mark to its closing one, decoded.
std::string readString(textReader& r) {
  ++r.at;
  std::string out;
  char32_t high = 0;  // a high surrogate escape, until what follows it is known
  for (;;) {
    if (r.atEnd()) r.failAtEnd();
    const unsigned char b = r.byte();
    if (b == '\\' && r.at + 1 < r.text.size() && r.text[r.at + 1] == 'u') {
      r.at += 2;
      const char32_t unit = readFourHexDigits(r);
      if (high != 0 && isLowSurrogate(unit)) {
        appendCodePoint(out, 0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00));
        high = 0;
        continue;
      }
      if (high != 0) out += replacement;  // and this escape stands by itself
      high = 0;
      if (isHighSurrogate(unit)) {
        high = unit;
      } else if (isLowSurrogate(unit)) {
        out += replacement;
      } else {
        appendCodePoint(out, unit);
      }
      continue;
    }
    if (high != 0) out += replacement;
    high = 0;
    if (b == '"') {
      ++r.at;
      return out;
    }
    if (b == '\\') {
      ++r.at;
      out.push_back(readShortEscape(r));
    } else if (b < 0x20) {
      r.fail("control character " + nameOfByte(b) + " inside a string");
    } else if (const std::size_t length = wellFormedLength(r.text, r.at); length > 0) {
      out.append(r.text.substr(r.at, length));
      r.at += length;
    } else {
      out += replacement;
      ++r.at;
    }
  }
}

void skipDigits(textReader& r) {
  while (!r.atEnd() && isDigit(r.byte())) ++r.at;
}

// A number by the grammar, read as the nearest double.
void readNumber(textReader& r, jsonValue& v) {
  const std::size_t start = r.at;
  if (r.sees('-')) ++r.at;
  if (r.atEnd() || !isDigit(r.byte())) r.failExpecting("expected a digit in a number");
  if (r.sees('0')) {
    ++r.at;
  } else {
    skipDigits(r);
  }
  if (r.sees('.')) {
    ++r.at;
    if (r.atEnd() || !isDigit(r.byte())) r.failExpecting("expected a digit after the decimal point");
    skipDigits(r);
  }
  if (r.sees('e') || r.sees('E')) {
    ++r.at;
    if (r.sees('+') || r.sees('-')) ++r.at;
    if (r.atEnd() || !isDigit(r.byte())) r.failExpecting("expected a digit in the exponent");
    skipDigits(r);
  }
  v.kind = jsonKind::number;
  v.text = r.text.substr(start, r.at - start);
  // strtod rounds to nearest, ties to even; it gives zero of the number's
  // sign below the smallest magnitude and infinity above the largest.
  v.number = std::strtod(v.text.c_str(), nullptr);
  if (std::isinf(v.number)) {
    r.at = start;
    r.fail("number " + v.text.substr(0, 40) + " is out of range");
  }
}

void readLiteral(textReader& r, std::string_view word) {
  for (char letter : word) {
    if (r.atEnd()) r.failAtEnd();
    if (r.byte() != static_cast<unsigned char>(letter)) r.failExpecting("invalid literal, expected " + std::string(word));
    ++r.at;
  }
}

jsonValue readScalar(textReader& r) {
  jsonValue v;
  switch (r.byte()) {
    case '"':
      v.kind = jsonKind::string;
      v.text = readString(r);
      break;
    case 't':
      readLiteral(r, "true");
      v.kind = jsonKind::boolean;
      v.boolean = true;
      break;
    case 'f':
      readLiteral(r, "false");
      v.kind = jsonKind::boolean;
      break;
    case 'n': readLiteral(r, "null"); break;
    default:
      if (r.byte() != '-' && !isDigit(r.byte())) r.failExpecting("expected a value");
      readNumber(r, v);
  }
  return v;
}

// A member name and its colon.
jsonValue readMemberName(textReader& r) {
  r.skipWhiteSpace();
  if (!r.sees('"')) r.failExpecting("expected a string as member name");
  jsonValue name;
  name.kind = jsonKind::string;
  name.text = readString(r);
  r.skipWhiteSpace();
  if (!r.sees(':')) r.failExpecting("expected ':' after a member name");
  ++r.at;
  return name;
}

struct openContainer {
  jsonValue value;  // the array or object with its items so far
  jsonValue name;   // of the member whose value is read next
};

jsonValue readValue(textReader& r) {
  std::deque<openContainer> open;
  for (;;) {
    r.skipWhiteSpace();
    if (r.atEnd()) r.failAtEnd();
    jsonValue done;
    if (r.sees('[') || r.sees('{')) {
      const bool isObject = r.sees('{');
      if (open.size() == maxOpen) r.fail("arrays and objects nested more than 10000 levels deep");
      ++r.at;
      open.emplace_back();
      open.back().value.kind = isObject ? jsonKind::object : jsonKind::array;
      r.skipWhiteSpace();
      if (!r.sees(isObject ? '}' : ']')) {
        if (isObject) open.back().name = readMemberName(r);
        continue;  // to its first value
      }
      ++r.at;
      done = std::move(open.back().value);
      open.pop_back();
    } else {
      done = readScalar(r);
    }
    // A complete value: it joins the innermost open container, which then
    // goes on with a comma or closes, and so on outwards.
    for (;;) {
      if (open.empty()) return done;
      openContainer& top = open.back();
      const bool isObject = top.value.kind == jsonKind::object;
      if (isObject) {
        top.value.members.push_back({std::move(top.name), std::move(done)});
      } else {
        top.value.elements.push_back(std::move(done));
      }
      r.skipWhiteSpace();
      if (r.sees(',')) {
        ++r.at;
        if (isObject) top.name = readMemberName(r);
        break;
      }
      if (!r.sees(isObject ? '}' : ']')) {
        r.failExpecting(isObject ? "expected ',' or '}' after a member" : "expected ',' or ']' after an element");
      }
      ++r.at;
      done = std::move(top.value);
      open.pop_back();
    }
  }
}

}  // namespace

jsonReadResult readJSON(std::string_view text) {
  jsonReadResult result;
  textReader r{text};
  try {
    result.document.root = readValue(r);
    r.skipWhiteSpace();
    if (!r.atEnd()) r.fail("unexpected " + nameOfByte(r.byte()) + " after the top-level value");
    result.ok = true;
  } catch (readFailure& failure) {
    result.document.root = jsonValue();
    result.error = std::move(failure.error);
  }
  return result;
}

}  // namespace tarq::oracle
