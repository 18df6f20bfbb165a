// The written forms of JSON strings and numbers, and the order of members.
#include "json/json_output.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

#include "json/json_escapes.h"
#include "text/utf8.h"
#include "text/word_scan.h"

namespace tarq {

namespace {

constexpr auto bytesNeedingCare = [] {
  std::array<bool, 256> table{};
  for (int c = 0; c < 0x20; ++c) table[c] = true;
  for (int c = 0x80; c < 0x100; ++c) table[c] = true;
  table['"'] = table['\\'] = table['<'] = table['>'] = table['&'] = true;
  return table;
}();

// Inside a string being written: the bytes above and those written as escapes.
bool wordMayNeedEscape(std::uint64_t word) {
  return (anyControlOrHighByte(word) | anyByteEqual(word, '"') | anyByteEqual(word, '\\') |
          anyByteEqual(word, '<') | anyByteEqual(word, '>') | anyByteEqual(word, '&')) != 0;
}

void putEscapedByte(byteBlocks& o, unsigned char c) {
  char room[6];
  append(o, escapedByte(c, room));
}

// Writes the UTF-8 sequence at text[i] and returns its length in the input.
std::size_t putHighSequence(byteBlocks& o, std::string_view text, std::size_t i) {
  char32_t cp;
  const std::size_t length = decodeUtf8(text, i, cp);
  if (length == 0) {
    append(o, "\\ufffd");
    return 1;
  }
  if (cp == 0x2028 || cp == 0x2029) {
    append(o, cp == 0x2028 ? "\\u2028" : "\\u2029");
  } else {
    append(o, text.data() + i, length);
  }
  return length;
}

}  // namespace

void putJSONString(byteBlocks& o, std::string_view text) {
  append(o, '"');
  std::size_t i = 0;
  const std::size_t size = text.size();
  while (i < size) {
    std::size_t run = i;
    while (run + 8 <= size && !wordMayNeedEscape(loadWord(text.data() + run))) run += 8;
    while (run < size && !bytesNeedingCare[static_cast<unsigned char>(text[run])]) ++run;
    append(o, text.data() + i, run - i);
    i = run;
    if (i == size) break;
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      i += putHighSequence(o, text, i);
    } else {
      putEscapedByte(o, c);
      ++i;
    }
  }
  append(o, '"');
}

void appendJSONStringText(std::string& out, std::string_view text) {
  static constexpr auto mustEscape = [] {
    std::array<bool, 256> table{};
    for (int c = 0; c < 0x20; ++c) table[c] = true;
    table['"'] = table['\\'] = true;
    return table;
  }();
  char room[6];
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t run = i;
    while (run < text.size() && !mustEscape[static_cast<unsigned char>(text[run])]) ++run;
    out.append(text.data() + i, run - i);
    if (run == text.size()) break;
    out.append(escapedByte(static_cast<unsigned char>(text[run]), room));
    i = run + 1;
  }
}

namespace {

// The longest form: a sign, 17 digits, a point and up to 20 zeros, or an exponent.
constexpr std::size_t numberFormRoom = 48;

// Lays out shortest round-trip digits d1 d2 ... dn meaning d1.d2...dn * 10^exponent.
std::size_t layOutDecimal(char* out, bool negative, std::string_view digits, int exponent) {
  char* p = out;
  auto put = [&](std::string_view text) { p = std::copy(text.begin(), text.end(), p); };
  if (negative) *p++ = '-';
  const int count = static_cast<int>(digits.size());
  if (exponent >= 21 || exponent < -6) {
    *p++ = digits[0];
    if (count > 1) {
      *p++ = '.';
      put(digits.substr(1));
    }
    *p++ = 'e';
    *p++ = exponent < 0 ? '-' : '+';
    p = std::to_chars(p, out + numberFormRoom, exponent < 0 ? -exponent : exponent).ptr;
  } else if (exponent >= 0) {
    const int integerDigits = exponent + 1;
    if (count <= integerDigits) {
      put(digits);
      p = std::fill_n(p, integerDigits - count, '0');
    } else {
      put(digits.substr(0, static_cast<std::size_t>(integerDigits)));
      *p++ = '.';
      put(digits.substr(static_cast<std::size_t>(integerDigits)));
    }
  } else {
    put("0.");
    p = std::fill_n(p, -exponent - 1, '0');
    put(digits);
  }
  return static_cast<std::size_t>(p - out);
}

// The number rule's form of a finite value, into out (numberFormRoom bytes).
std::size_t numberRuleForm(double number, char* out) {
  if (number == 0) {
    const std::string_view zero = std::signbit(number) ? "-0" : "0";
    return static_cast<std::size_t>(std::copy(zero.begin(), zero.end(), out) - out);
  }
  // Scientific form gives the shortest digits: [-]d[.ddd]e(+|-)xx.
  char buffer[40];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::scientific);
  const std::string_view form(buffer, static_cast<std::size_t>(result.ptr - buffer));
  const bool negative = form[0] == '-';
  const std::size_t e = form.find('e');
  char digits[24];
  std::size_t count = 0;
  for (std::size_t i = negative ? 1 : 0; i < e; ++i) {
    if (form[i] != '.') digits[count++] = form[i];
  }
  int exponent = 0;
  std::from_chars(form.data() + e + (form[e + 1] == '+' ? 2 : 1), form.data() + form.size(), exponent);
  return layOutDecimal(out, negative, std::string_view(digits, count), exponent);
}

// Digits with an optional minus sign: no fraction, no exponent.
bool isIntegerText(std::string_view text) {
  return text.find_first_of(".eE") == std::string_view::npos;
}

// Whether the number rule's form of an integer's nearest double names the
// integer's exact value. The text has no leading zeros, so a plain form
// does when it is the same text; an exponent form (d.ddde+X) does when the
// integer has X + 1 digits: its digits, then zeros.
bool namesSameInteger(std::string_view integer, std::string_view form) {
  const std::size_t e = form.find('e');
  if (e == std::string_view::npos) return form == integer;
  const bool negative = form[0] == '-';
  if (negative != (integer[0] == '-')) return false;
  if (negative) {
    form.remove_prefix(1);
    integer.remove_prefix(1);
  }
  int exponent = 0;
  std::from_chars(form.data() + e - (negative ? 1 : 0) + 2, form.data() + form.size(), exponent);
  if (integer.size() != static_cast<std::size_t>(exponent) + 1) return false;
  std::size_t at = 0;
  for (char c : form.substr(0, form.find('e'))) {
    if (c != '.' && integer[at++] != c) return false;
  }
  return integer.find_first_not_of('0', at) == std::string_view::npos;
}

// Up to 15 digits name a value that a double holds exactly, and the number
// rule writes it with these very digits.
constexpr std::size_t exactIntegerDigits = 15;

}  // namespace

bool putJSONNumber(byteBlocks& o, std::string_view text, double value) {
  if (!std::isfinite(value)) return false;
  const bool integer = isIntegerText(text);
  if (integer && text.size() - (text[0] == '-' ? 1 : 0) <= exactIntegerDigits) {
    append(o, text);
    return true;
  }
  char form[numberFormRoom];
  const std::string_view written(form, numberRuleForm(value, form));
  append(o, integer && !namesSameInteger(text, written) ? text : written);
  return true;
}

namespace {

int compareNames(std::string_view x, std::string_view y) {
  if (!x.empty() && !y.empty() && x[0] != y[0]) {  // most names differ at once
    return static_cast<unsigned char>(x[0]) < static_cast<unsigned char>(y[0]) ? -1 : 1;
  }
  const std::size_t common = std::min(x.size(), y.size());
  const int order = common == 0 ? 0 : std::memcmp(x.data(), y.data(), common);
  if (order != 0) return order;
  return x.size() < y.size() ? -1 : (x.size() > y.size() ? 1 : 0);
}

// Sorts the text positions of the names by name, keeping the last of equal
// names.
void sortNames(std::span<const std::string_view> names, std::vector<std::uint32_t>& order) {
  std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    const int byName = compareNames(names[a], names[b]);
    return byName != 0 ? byName < 0 : a < b;
  });
  auto kept = order.begin();
  for (auto it = order.begin(); it != order.end(); ++it) {
    if (it + 1 == order.end() || compareNames(names[*it], names[*(it + 1)]) != 0) *kept++ = *it;
  }
  order.erase(kept, order.end());
}

bool strictlyAscending(std::span<const std::string_view> names) {
  for (std::size_t i = 1; i < names.size(); ++i) {
    if (compareNames(names[i - 1], names[i]) >= 0) return false;
  }
  return true;
}

// Objects with more members than this are not remembered.
constexpr std::size_t rememberedMembers = 64;

bool sameAsRemembered(const jsonMemberOrder& m, std::span<const std::string_view> names) {
  if (!m.remembered || names.size() != m.lastNameSizes.size()) return false;
  std::size_t at = 0;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::size_t size = names[i].size();
    if (size != m.lastNameSizes[i] || (size > 0 && std::memcmp(names[i].data(), m.lastNameBytes.data() + at, size) != 0)) {
      return false;
    }
    at += size;
  }
  return true;
}

void remember(jsonMemberOrder& m, std::span<const std::string_view> names, bool inTextOrder) {
  m.lastNameBytes.clear();
  m.lastNameSizes.clear();
  for (std::string_view name : names) {
    m.lastNameBytes.append(name);
    m.lastNameSizes.push_back(name.size());
  }
  m.lastInTextOrder = inTextOrder;
  m.remembered = true;
}

}  // namespace

bool orderMembers(jsonMemberOrder& m, std::span<const std::string_view> names) {
  if (names.size() >= 2 && sameAsRemembered(m, names)) return m.lastInTextOrder;
  m.order.resize(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) m.order[i] = static_cast<std::uint32_t>(i);
  const bool inTextOrder = strictlyAscending(names);
  if (!inTextOrder) sortNames(names, m.order);
  if (names.size() >= 2 && names.size() <= rememberedMembers) {
    remember(m, names, inTextOrder);
  } else {
    m.remembered = false;
  }
  return inTextOrder;
}

}  // namespace tarq
