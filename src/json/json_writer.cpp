// The JSON writer: compact form, members sorted by the bytes of their names
// with the last of equal names kept, and an explicit stack for nesting.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

#include "json/json.h"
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

// Room for n more bytes at the write position. The output string grows in
// steps of up to 1 MiB (smaller while it is small: every byte of it is
// touched) and is trimmed at the end, so the common case is one compare.
char* room(jsonWriter& w, std::size_t n) {
  std::string& out = *w.out;
  if (out.size() - w.used < n) {
    const std::size_t step = std::clamp<std::size_t>(w.used, 4096, std::size_t{1} << 20);
    out.resize(w.used + std::max(n, step));
  }
  return out.data() + w.used;
}

void put(jsonWriter& w, const char* bytes, std::size_t n) {
  std::memcpy(room(w, n), bytes, n);
  w.used += n;
}

void put(jsonWriter& w, std::string_view text) { put(w, text.data(), text.size()); }

void put(jsonWriter& w, char c) {
  *room(w, 1) = c;
  ++w.used;
}

void putRepeated(jsonWriter& w, char c, std::size_t n) {
  std::memset(room(w, n), c, n);
  w.used += n;
}

void putEscapedByte(jsonWriter& w, unsigned char c) {
  switch (c) {
    case '"': put(w, "\\\""); return;
    case '\\': put(w, "\\\\"); return;
    case '\b': put(w, "\\b"); return;
    case '\f': put(w, "\\f"); return;
    case '\n': put(w, "\\n"); return;
    case '\r': put(w, "\\r"); return;
    case '\t': put(w, "\\t"); return;
    default: break;
  }
  static const char digits[] = "0123456789abcdef";
  const char escape[] = {'\\', 'u', '0', '0', digits[c >> 4], digits[c & 15]};
  put(w, escape, sizeof escape);
}

// Writes the UTF-8 sequence at text[i] and returns its length in the input.
std::size_t putHighSequence(jsonWriter& w, std::string_view text, std::size_t i) {
  char32_t cp;
  const std::size_t length = decodeUtf8(text, i, cp);
  if (length == 0) {
    put(w, "\\ufffd");
    return 1;
  }
  if (cp == 0x2028 || cp == 0x2029) {
    put(w, cp == 0x2028 ? "\\u2028" : "\\u2029");
  } else {
    put(w, text.data() + i, length);
  }
  return length;
}

void putString(jsonWriter& w, std::string_view text) {
  put(w, '"');
  std::size_t i = 0;
  const std::size_t size = text.size();
  while (i < size) {
    std::size_t run = i;
    while (run + 8 <= size && !wordMayNeedEscape(loadWord(text.data() + run))) run += 8;
    while (run < size && !bytesNeedingCare[static_cast<unsigned char>(text[run])]) ++run;
    put(w, text.data() + i, run - i);
    i = run;
    if (i == size) break;
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      i += putHighSequence(w, text, i);
    } else {
      putEscapedByte(w, c);
      ++i;
    }
  }
  put(w, '"');
}

// Lays out shortest round-trip digits d1 d2 ... dn meaning d1.d2...dn * 10^exponent.
void putDecimalLayout(jsonWriter& w, bool negative, std::string_view digits, int exponent) {
  if (negative) put(w, '-');
  const int count = static_cast<int>(digits.size());
  if (exponent >= 21 || exponent < -6) {
    put(w, digits[0]);
    if (count > 1) {
      put(w, '.');
      put(w, digits.substr(1));
    }
    put(w, 'e');
    put(w, exponent < 0 ? '-' : '+');
    char buffer[8];
    const char* end = std::to_chars(buffer, buffer + sizeof buffer, exponent < 0 ? -exponent : exponent).ptr;
    put(w, buffer, static_cast<std::size_t>(end - buffer));
  } else if (exponent >= 0) {
    const int integerDigits = exponent + 1;
    if (count <= integerDigits) {
      put(w, digits);
      putRepeated(w, '0', static_cast<std::size_t>(integerDigits - count));
    } else {
      put(w, digits.substr(0, static_cast<std::size_t>(integerDigits)));
      put(w, '.');
      put(w, digits.substr(static_cast<std::size_t>(integerDigits)));
    }
  } else {
    put(w, "0.");
    putRepeated(w, '0', static_cast<std::size_t>(-exponent - 1));
    put(w, digits);
  }
}

bool putNumber(jsonWriter& w, double number) {
  if (!std::isfinite(number)) return false;
  if (number == 0) {
    put(w, std::signbit(number) ? "-0" : "0");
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
  putDecimalLayout(w, negative, std::string_view(digits, count), exponent);
  return true;
}

jsonWriter writerAppendingTo(std::string& out) {
  jsonWriter w;
  w.out = &out;
  w.used = out.size();
  return w;
}

int compareNames(std::string_view x, std::string_view y) {
  if (!x.empty() && !y.empty() && x[0] != y[0]) {  // most names differ at once
    return static_cast<unsigned char>(x[0]) < static_cast<unsigned char>(y[0]) ? -1 : 1;
  }
  const std::size_t common = std::min(x.size(), y.size());
  const int order = common == 0 ? 0 : std::memcmp(x.data(), y.data(), common);
  if (order != 0) return order;
  return x.size() < y.size() ? -1 : (x.size() > y.size() ? 1 : 0);
}

// Sorts the object's members (text positions) by name, keeps the last of
// equal names, and stores the positions in lastOrder.
void sortMembers(std::span<const jsonMember> members, std::vector<std::uint32_t>& lastOrder) {
  lastOrder.resize(members.size());
  for (std::size_t i = 0; i < members.size(); ++i) lastOrder[i] = static_cast<std::uint32_t>(i);
  std::sort(lastOrder.begin(), lastOrder.end(), [&](std::uint32_t a, std::uint32_t b) {
    const int order = compareNames(textOf(members[a].name), textOf(members[b].name));
    return order != 0 ? order < 0 : a < b;
  });
  auto kept = lastOrder.begin();
  for (auto it = lastOrder.begin(); it != lastOrder.end(); ++it) {
    const bool lastOfName =
        it + 1 == lastOrder.end() || compareNames(textOf(members[*it].name), textOf(members[*(it + 1)].name)) != 0;
    if (lastOfName) *kept++ = *it;
  }
  lastOrder.erase(kept, lastOrder.end());
}

bool sameNames(std::span<const jsonMember> members, const std::vector<std::string_view>& names) {
  if (members.size() != names.size()) return false;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (textOf(members[i].name) != names[i]) return false;
  }
  return true;
}

// Appends the members of an object to w.order, sorted by name, keeping only
// the last member of equal names. Objects in arrays tend to repeat the same
// names in the same order, so the last object's order is reused for them.
void appendSortedMembers(jsonWriter& w, const jsonValue& object) {
  const std::span<const jsonMember> members = membersOf(object);
  if (members.size() <= 1) {
    if (!members.empty()) w.order.push_back(&members[0]);
    return;
  }
  if (members.size() > 64) {  // not worth remembering
    w.lastNames.clear();
    sortMembers(members, w.lastOrder);
  } else if (!sameNames(members, w.lastNames)) {
    w.lastNames.clear();
    bool strictlyAscending = true;
    for (std::size_t i = 0; i < members.size(); ++i) {
      w.lastNames.push_back(textOf(members[i].name));
      if (i > 0 && strictlyAscending) strictlyAscending = compareNames(w.lastNames[i - 1], w.lastNames[i]) < 0;
    }
    if (strictlyAscending) {
      w.lastOrder.resize(members.size());
      for (std::size_t i = 0; i < members.size(); ++i) w.lastOrder[i] = static_cast<std::uint32_t>(i);
    } else {
      sortMembers(members, w.lastOrder);
    }
  }
  for (std::uint32_t i : w.lastOrder) w.order.push_back(&members[i]);
}

// Writes a scalar other than a string, or opens a container (pushing a
// frame unless it is empty).
bool beginValue(jsonWriter& w, const jsonValue& value) {
  switch (kindOf(value)) {
    case jsonKind::null: put(w, "null"); return true;
    case jsonKind::boolean: put(w, booleanOf(value) ? std::string_view("true") : std::string_view("false")); return true;
    case jsonKind::number: return putNumber(w, numberOf(value));
    case jsonKind::string: return true;  // written by the caller
    case jsonKind::array:
      if (sizeOf(value) == 0) {
        put(w, "[]");
      } else {
        put(w, '[');
        w.frames.push_back({&value, 0, w.order.size(), sizeOf(value)});
      }
      return true;
    case jsonKind::object: {
      const std::size_t start = w.order.size();
      appendSortedMembers(w, value);
      put(w, '{');
      w.frames.push_back({&value, 0, start, w.order.size() - start});
      return true;
    }
  }
  return false;
}

// The next value to write: the root first, then the next element or member
// of the innermost open container, closing finished containers on the way.
const jsonValue* nextValue(jsonWriter& w) {
  if (w.start != nullptr) {
    const jsonValue* root = w.start;
    w.start = nullptr;
    return root;
  }
  while (!w.frames.empty()) {
    jsonWriteFrame& frame = w.frames.back();
    const bool isObject = kindOf(*frame.container) == jsonKind::object;
    if (frame.next == frame.count) {
      put(w, isObject ? '}' : ']');
      w.order.resize(frame.orderStart);
      w.frames.pop_back();
      continue;
    }
    if (frame.next > 0) put(w, ',');
    const std::size_t index = frame.next++;
    if (!isObject) return &elementsOf(*frame.container)[index];
    const jsonMember* member = w.order[frame.orderStart + index];
    putString(w, textOf(member->name));
    put(w, ':');
    return &member->value;
  }
  return nullptr;
}

}  // namespace

void appendJSONString(std::string_view text, std::string& out) {
  jsonWriter w = writerAppendingTo(out);
  putString(w, text);
  out.resize(w.used);
}

bool appendJSONNumber(double number, std::string& out) {
  jsonWriter w = writerAppendingTo(out);
  const bool ok = putNumber(w, number);
  out.resize(w.used);
  return ok;
}

jsonWriter startJSONWriting(const jsonValue& root, std::string& out) {
  jsonWriter w = writerAppendingTo(out);
  w.start = &root;
  return w;
}

bool writeUntilString(jsonWriter& w, std::string_view& text) {
  if (w.failed) return false;
  while (const jsonValue* value = nextValue(w)) {
    if (kindOf(*value) == jsonKind::string) {
      text = textOf(*value);
      return true;
    }
    if (!beginValue(w, *value)) {
      w.failed = true;
      return false;
    }
  }
  return false;
}

void writeStringValue(jsonWriter& w, std::string_view text) { putString(w, text); }

bool finishJSONWriting(jsonWriter& w) {
  w.out->resize(w.used);
  return !w.failed;
}

bool writeJSON(const jsonValue& value, std::string& out) {
  jsonWriter w = startJSONWriting(value, out);
  std::string_view text;
  while (writeUntilString(w, text)) writeStringValue(w, text);
  return finishJSONWriting(w);
}

}  // namespace tarq
