// The JSON writer: compact form, members sorted by the bytes of their names
// with the last of equal names kept, and an explicit stack for nesting.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

#include "json/json.h"
#include "text/utf8.h"

namespace tarq {

namespace {

constexpr auto bytesNeedingCare = [] {
  std::array<bool, 256> table{};
  for (int c = 0; c < 0x20; ++c) table[c] = true;
  for (int c = 0x80; c < 0x100; ++c) table[c] = true;
  table['"'] = table['\\'] = table['<'] = table['>'] = table['&'] = true;
  return table;
}();

void appendEscapedByte(unsigned char c, std::string& out) {
  switch (c) {
    case '"': out += "\\\""; return;
    case '\\': out += "\\\\"; return;
    case '\b': out += "\\b"; return;
    case '\f': out += "\\f"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    default: break;
  }
  static const char digits[] = "0123456789abcdef";
  const char escape[] = {'\\', 'u', '0', '0', digits[c >> 4], digits[c & 15]};
  out.append(escape, sizeof escape);
}

// Writes the UTF-8 sequence at text[i] and returns its length in the input.
std::size_t appendHighSequence(std::string_view text, std::size_t i, std::string& out) {
  char32_t cp;
  const std::size_t length = decodeUtf8(text, i, cp);
  if (length == 0) {
    out += "\\ufffd";
    return 1;
  }
  if (cp == 0x2028 || cp == 0x2029) {
    out += cp == 0x2028 ? "\\u2028" : "\\u2029";
  } else {
    out.append(text.substr(i, length));
  }
  return length;
}

}  // namespace

void appendJSONString(std::string_view text, std::string& out) {
  out.push_back('"');
  std::size_t i = 0;
  const std::size_t size = text.size();
  while (i < size) {
    std::size_t run = i;
    while (run < size && !bytesNeedingCare[static_cast<unsigned char>(text[run])]) ++run;
    out.append(text.data() + i, run - i);
    i = run;
    if (i == size) break;
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      i += appendHighSequence(text, i, out);
    } else {
      appendEscapedByte(c, out);
      ++i;
    }
  }
  out.push_back('"');
}

namespace {

// Lays out shortest round-trip digits d1 d2 ... dn meaning d1.d2...dn * 10^exponent.
void appendDecimalLayout(bool negative, std::string_view digits, int exponent, std::string& out) {
  if (negative) out.push_back('-');
  const int count = static_cast<int>(digits.size());
  if (exponent >= 21 || exponent < -6) {
    out.push_back(digits[0]);
    if (count > 1) {
      out.push_back('.');
      out.append(digits.substr(1));
    }
    out.push_back('e');
    out.push_back(exponent < 0 ? '-' : '+');
    out += std::to_string(exponent < 0 ? -exponent : exponent);
  } else if (exponent >= 0) {
    const int integerDigits = exponent + 1;
    if (count <= integerDigits) {
      out.append(digits);
      out.append(static_cast<std::size_t>(integerDigits - count), '0');
    } else {
      out.append(digits.substr(0, integerDigits));
      out.push_back('.');
      out.append(digits.substr(integerDigits));
    }
  } else {
    out += "0.";
    out.append(static_cast<std::size_t>(-exponent - 1), '0');
    out.append(digits);
  }
}

}  // namespace

bool appendJSONNumber(double number, std::string& out) {
  if (!std::isfinite(number)) return false;
  if (number == 0) {
    out += std::signbit(number) ? "-0" : "0";
    return true;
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
  appendDecimalLayout(negative, std::string_view(digits, count), exponent, out);
  return true;
}

namespace {

bool nameLess(const jsonMember* a, const jsonMember* b) {
  const std::string_view x = textOf(a->name), y = textOf(b->name);
  const std::size_t common = std::min(x.size(), y.size());
  const int order = common == 0 ? 0 : std::memcmp(x.data(), y.data(), common);
  if (order != 0) return order < 0;
  return x.size() < y.size();
}

// Appends the members of an object to `order`, sorted by name, keeping only
// the last member of equal names.
void appendSortedMembers(const jsonValue& object, std::vector<const jsonMember*>& order) {
  const std::span<const jsonMember> members = membersOf(object);
  const std::size_t start = order.size();
  for (const jsonMember& m : members) order.push_back(&m);
  const auto first = order.begin() + static_cast<std::ptrdiff_t>(start);
  if (std::is_sorted(first, order.end(), nameLess) &&
      std::adjacent_find(first, order.end(), [](auto a, auto b) { return !nameLess(a, b); }) == order.end()) {
    return;
  }
  // Members lie in text order in memory, so the address breaks ties.
  std::sort(first, order.end(), [](const jsonMember* a, const jsonMember* b) {
    if (nameLess(a, b)) return true;
    if (nameLess(b, a)) return false;
    return a < b;
  });
  auto kept = first;
  for (auto it = first; it != order.end(); ++it) {
    const bool lastOfName = it + 1 == order.end() || nameLess(*it, *(it + 1));
    if (lastOfName) *kept++ = *it;
  }
  order.erase(kept, order.end());
}

struct writeFrame {
  const jsonValue* container;
  std::size_t next;        // index of the next element or member to write
  std::size_t orderStart;  // sorted members of an object, in `order`
  std::size_t count;
};

struct writer {
  std::string& out;
  std::vector<writeFrame> frames;
  std::vector<const jsonMember*> order;
};

// Writes a scalar, or opens a container (pushing a frame unless it is empty).
bool beginValue(writer& w, const jsonValue& value) {
  switch (kindOf(value)) {
    case jsonKind::null: w.out += "null"; return true;
    case jsonKind::boolean: w.out += booleanOf(value) ? "true" : "false"; return true;
    case jsonKind::number: return appendJSONNumber(numberOf(value), w.out);
    case jsonKind::string: appendJSONString(textOf(value), w.out); return true;
    case jsonKind::array:
      if (value.size == 0) {
        w.out += "[]";
      } else {
        w.out.push_back('[');
        w.frames.push_back({&value, 0, w.order.size(), static_cast<std::size_t>(value.size)});
      }
      return true;
    case jsonKind::object: {
      const std::size_t start = w.order.size();
      appendSortedMembers(value, w.order);
      const std::size_t count = w.order.size() - start;
      if (count == 0) {
        w.out += "{}";
      } else {
        w.out.push_back('{');
        w.frames.push_back({&value, 0, start, count});
      }
      return true;
    }
  }
  return false;
}

}  // namespace

bool writeJSON(const jsonValue& value, std::string& out) {
  writer w{out, {}, {}};
  if (!beginValue(w, value)) return false;
  while (!w.frames.empty()) {
    writeFrame& frame = w.frames.back();
    const bool isObject = kindOf(*frame.container) == jsonKind::object;
    if (frame.next == frame.count) {
      out.push_back(isObject ? '}' : ']');
      w.order.resize(frame.orderStart);
      w.frames.pop_back();
      continue;
    }
    if (frame.next > 0) out.push_back(',');
    const std::size_t index = frame.next++;
    const jsonValue* item;
    if (isObject) {
      const jsonMember* member = w.order[frame.orderStart + index];
      appendJSONString(textOf(member->name), out);
      out.push_back(':');
      item = &member->value;
    } else {
      item = &elementsOf(*frame.container)[index];
    }
    if (!beginValue(w, *item)) return false;  // may push a frame: `frame` is stale now
  }
  return true;
}

}  // namespace tarq
