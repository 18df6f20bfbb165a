// The JSON writer: compact form, members sorted by the bytes of their names
// with the last of equal names kept, and an explicit stack for nesting.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

#include "json/json.h"
#include "json/json_output.h"
#include "json/json_scan.h"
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

void putRepeated(jsonOutput& o, char c, std::size_t n) {
  std::memset(room(o, n), c, n);
  o.used += n;
}

void putEscapedByte(jsonOutput& o, unsigned char c) {
  switch (c) {
    case '"': put(o, "\\\""); return;
    case '\\': put(o, "\\\\"); return;
    case '\b': put(o, "\\b"); return;
    case '\f': put(o, "\\f"); return;
    case '\n': put(o, "\\n"); return;
    case '\r': put(o, "\\r"); return;
    case '\t': put(o, "\\t"); return;
    default: break;
  }
  static const char digits[] = "0123456789abcdef";
  const char escape[] = {'\\', 'u', '0', '0', digits[c >> 4], digits[c & 15]};
  put(o, escape, sizeof escape);
}

// Writes the UTF-8 sequence at text[i] and returns its length in the input.
std::size_t putHighSequence(jsonOutput& o, std::string_view text, std::size_t i) {
  char32_t cp;
  const std::size_t length = decodeUtf8(text, i, cp);
  if (length == 0) {
    put(o, "\\ufffd");
    return 1;
  }
  if (cp == 0x2028 || cp == 0x2029) {
    put(o, cp == 0x2028 ? "\\u2028" : "\\u2029");
  } else {
    put(o, text.data() + i, length);
  }
  return length;
}

}  // namespace

void putJSONString(jsonOutput& o, std::string_view text) {
  put(o, '"');
  std::size_t i = 0;
  const std::size_t size = text.size();
  while (i < size) {
    std::size_t run = i;
    while (run + 8 <= size && !wordMayNeedEscape(loadWord(text.data() + run))) run += 8;
    while (run < size && !bytesNeedingCare[static_cast<unsigned char>(text[run])]) ++run;
    put(o, text.data() + i, run - i);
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
  put(o, '"');
}

namespace {

// Lays out shortest round-trip digits d1 d2 ... dn meaning d1.d2...dn * 10^exponent.
void putDecimalLayout(jsonOutput& o, bool negative, std::string_view digits, int exponent) {
  if (negative) put(o, '-');
  const int count = static_cast<int>(digits.size());
  if (exponent >= 21 || exponent < -6) {
    put(o, digits[0]);
    if (count > 1) {
      put(o, '.');
      put(o, digits.substr(1));
    }
    put(o, 'e');
    put(o, exponent < 0 ? '-' : '+');
    char buffer[8];
    const char* end = std::to_chars(buffer, buffer + sizeof buffer, exponent < 0 ? -exponent : exponent).ptr;
    put(o, buffer, static_cast<std::size_t>(end - buffer));
  } else if (exponent >= 0) {
    const int integerDigits = exponent + 1;
    if (count <= integerDigits) {
      put(o, digits);
      putRepeated(o, '0', static_cast<std::size_t>(integerDigits - count));
    } else {
      put(o, digits.substr(0, static_cast<std::size_t>(integerDigits)));
      put(o, '.');
      put(o, digits.substr(static_cast<std::size_t>(integerDigits)));
    }
  } else {
    put(o, "0.");
    putRepeated(o, '0', static_cast<std::size_t>(-exponent - 1));
    put(o, digits);
  }
}

}  // namespace

bool putJSONNumber(jsonOutput& o, double number) {
  if (!std::isfinite(number)) return false;
  if (number == 0) {
    put(o, std::signbit(number) ? "-0" : "0");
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
  putDecimalLayout(o, negative, std::string_view(digits, count), exponent);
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

namespace {

struct writeFrame {
  const jsonValue* container;
  std::size_t next;        // index of the next element or member to write
  std::size_t orderStart;  // an object's members in sorted order, in `order`
  std::size_t count;
};

struct jsonWriter {
  jsonOutput out;
  std::vector<writeFrame> frames;
  std::vector<const jsonMember*> order;
  std::vector<std::string_view> names;  // of the object being ordered
  jsonMemberOrder memberOrder;
};

// Appends the members of an object to w.order, sorted by name, keeping only
// the last member of equal names.
void appendSortedMembers(jsonWriter& w, const jsonValue& object) {
  const std::span<const jsonMember> members = membersOf(object);
  w.names.clear();
  for (const jsonMember& member : members) w.names.push_back(textOf(member.name));
  orderMembers(w.memberOrder, w.names);
  for (std::uint32_t i : w.memberOrder.order) w.order.push_back(&members[i]);
}

// Writes a scalar, or opens a container (pushing a frame unless it is
// empty). False for a number that cannot be written.
bool beginValue(jsonWriter& w, const jsonValue& value) {
  switch (kindOf(value)) {
    case jsonKind::null: put(w.out, "null"); return true;
    case jsonKind::boolean: put(w.out, booleanOf(value) ? std::string_view("true") : std::string_view("false")); return true;
    case jsonKind::number: return putJSONNumber(w.out, numberOf(value));
    case jsonKind::string: putJSONString(w.out, textOf(value)); return true;
    case jsonKind::array:
      if (sizeOf(value) == 0) {
        put(w.out, "[]");
      } else {
        put(w.out, '[');
        w.frames.push_back({&value, 0, w.order.size(), sizeOf(value)});
      }
      return true;
    case jsonKind::object: {
      const std::size_t start = w.order.size();
      appendSortedMembers(w, value);
      put(w.out, '{');
      w.frames.push_back({&value, 0, start, w.order.size() - start});
      return true;
    }
  }
  return false;
}

// The next element or member value of the innermost open container,
// closing finished containers on the way; null at the end.
const jsonValue* nextValue(jsonWriter& w) {
  while (!w.frames.empty()) {
    writeFrame& frame = w.frames.back();
    const bool isObject = kindOf(*frame.container) == jsonKind::object;
    if (frame.next == frame.count) {
      put(w.out, isObject ? '}' : ']');
      w.order.resize(frame.orderStart);
      w.frames.pop_back();
      continue;
    }
    if (frame.next > 0) put(w.out, ',');
    const std::size_t index = frame.next++;
    if (!isObject) return &elementsOf(*frame.container)[index];
    const jsonMember* member = w.order[frame.orderStart + index];
    putJSONString(w.out, textOf(member->name));
    put(w.out, ':');
    return &member->value;
  }
  return nullptr;
}

// Writing appends to a string: it is taken over for the time of writing
// and handed back trimmed.
jsonOutput takeOver(std::string& out) {
  jsonOutput o;
  o.used = out.size();
  o.bytes = std::move(out);
  return o;
}

void handBack(jsonOutput& o, std::string& out) {
  o.bytes.resize(o.used);
  out = std::move(o.bytes);
}

}  // namespace

void appendJSONString(std::string_view text, std::string& out) {
  jsonOutput o = takeOver(out);
  putJSONString(o, text);
  handBack(o, out);
}

bool writeJSON(const jsonValue& value, std::string& out) {
  jsonWriter w;
  w.out = takeOver(out);
  bool ok = true;
  for (const jsonValue* next = &value; next != nullptr && ok; next = nextValue(w)) ok = beginValue(w, *next);
  handBack(w.out, out);
  return ok;
}

}  // namespace tarq
