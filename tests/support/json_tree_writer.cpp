// The oracle's writer, by the writing rules: the compact form, strings by
// the table of replacements, numbers by the number rule, members in the
// order of their names' bytes. And output translation through the tree, by
// the string rule.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>

#include "json_tree.h"
#include "path_cleaning.h"
#include "utf8_forms.h"

namespace tarq::oracle {

void appendJSONString(std::string_view text, std::string& out) {
  out += '"';
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    std::string_view shortEscape;
    switch (b) {
      case '"': shortEscape = "\\\""; break;
      case '\\': shortEscape = "\\\\"; break;
      case '\b': shortEscape = "\\b"; break;
      case '\f': shortEscape = "\\f"; break;
      case '\n': shortEscape = "\\n"; break;
      case '\r': shortEscape = "\\r"; break;
      case '\t': shortEscape = "\\t"; break;
      default: break;
    }
    if (!shortEscape.empty()) {
      out += shortEscape;
      ++i;
    } else if (b < 0x20 || b == '<' || b == '>' || b == '&') {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", b);
      out += escape;
      ++i;
    } else if (const std::size_t length = wellFormedLength(text, i); length == 0) {
      out += "\\ufffd";
      ++i;
    } else {
      const std::string_view character = text.substr(i, length);
      if (character == "\xE2\x80\xA8") {
        out += "\\u2028";
      } else if (character == "\xE2\x80\xA9") {
        out += "\\u2029";
      } else {
        out += character;
      }
      i += length;
    }
  }
  out += '"';
}

namespace {

// The number rule's form of a finite double.
std::string numberRuleForm(double value) {
  if (value == 0) return std::signbit(value) ? "-0" : "0";
  // The shortest digits that read back as the value, nearest first, from
  // the standard library: d.ddde+x or d.ddde-x.
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific);
  const std::string_view scientific(buffer, static_cast<std::size_t>(result.ptr - buffer));
  const std::size_t e = scientific.find('e');
  std::string digits;
  for (char c : scientific.substr(0, e)) {
    if (c != '.') digits += c;
  }
  const int exponent = std::atoi(std::string(scientific.substr(e + 1)).c_str());  // of the first digit
  const int count = static_cast<int>(digits.size());

  std::string out = value < 0 ? "-" : "";
  // Plain from 1e-6 up to below 1e21, measured on the decimal digits (so
  // 0.000001 stays plain although its double lies a little below).
  if (exponent >= -6 && exponent < 21) {
    const int integerDigits = exponent + 1;
    if (integerDigits <= 0) {
      out.append("0.").append(static_cast<std::size_t>(-integerDigits), '0').append(digits);
    } else if (integerDigits >= count) {
      out.append(digits).append(static_cast<std::size_t>(integerDigits - count), '0');
    } else {
      const std::size_t point = static_cast<std::size_t>(integerDigits);
      out.append(digits, 0, point).append(".").append(digits, point);
    }
  } else {
    out.append(digits, 0, 1);
    if (count > 1) out.append(".").append(digits, 1);
    out.append(exponent < 0 ? "e-" : "e+").append(std::to_string(std::abs(exponent)));
  }
  return out;
}

// A decimal number's exact value: its sign, its significant digits without
// leading or trailing zeros, and the power of ten of the last of them.
struct exactDecimal {
  bool negative = false;
  std::string digits;  // empty for zero
  long long scale = 0;
  bool operator==(const exactDecimal&) const = default;
};

exactDecimal exactValueOf(std::string_view number) {
  exactDecimal d;
  std::size_t i = 0;
  if (number[0] == '-') {
    d.negative = true;
    ++i;
  }
  long long fractionDigits = 0;
  bool inFraction = false;
  for (; i < number.size() && number[i] != 'e' && number[i] != 'E'; ++i) {
    if (number[i] == '.') {
      inFraction = true;
      continue;
    }
    d.digits += number[i];
    if (inFraction) ++fractionDigits;
  }
  const long long exponent = i < number.size() ? std::atoll(std::string(number.substr(i + 1)).c_str()) : 0;
  d.scale = exponent - fractionDigits;
  d.digits.erase(0, d.digits.find_first_not_of('0'));
  while (!d.digits.empty() && d.digits.back() == '0') {
    d.digits.pop_back();
    ++d.scale;
  }
  if (d.digits.empty()) d.scale = 0;
  return d;
}

}  // namespace

bool appendJSONNumber(std::string_view numberText, double value, std::string& out) {
  if (!std::isfinite(value)) return false;
  const std::string form = numberRuleForm(value);
  // An integer as written keeps its own digits where the form would name
  // another exact value.
  const bool writtenAsInteger = numberText.find_first_of(".eE") == std::string_view::npos;
  out += writtenAsInteger && !(exactValueOf(numberText) == exactValueOf(form)) ? std::string(numberText) : form;
  return true;
}

namespace {

// The bytes of the names compared as unsigned numbers; a name that is the
// beginning of another comes first.
struct byNameBytes {
  bool operator()(std::string_view a, std::string_view b) const {
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
      const unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
      if (x != y) return x < y;
    }
    return a.size() < b.size();
  }
};

struct writeItem {
  const std::string* name;  // for a member
  const jsonValue* value;
};

// The items of an array, or the members of an object as written: one for
// each name, the last of equal names, in order of the names.
std::vector<writeItem> itemsToWrite(const jsonValue& container) {
  std::vector<writeItem> items;
  if (container.kind == jsonKind::array) {
    for (const jsonValue& element : container.elements) items.push_back({nullptr, &element});
    return items;
  }
  std::map<std::string_view, const jsonMember*, byNameBytes> byName;
  for (const jsonMember& member : container.members) byName[member.name.text] = &member;
  for (const auto& [name, member] : byName) items.push_back({&member->name.text, &member->value});
  return items;
}

struct openContainer {
  bool isObject;
  std::vector<writeItem> items;
  std::size_t next = 0;
};

}  // namespace

bool writeJSON(const jsonValue& value, std::string& out) {
  std::vector<openContainer> open;
  const jsonValue* next = &value;
  while (next != nullptr) {
    const jsonValue& v = *next;
    switch (v.kind) {
      case jsonKind::null: out += "null"; break;
      case jsonKind::boolean: out += v.boolean ? "true" : "false"; break;
      case jsonKind::number:
        if (!appendJSONNumber(v.text, v.number, out)) return false;
        break;
      case jsonKind::string: appendJSONString(v.text, out); break;
      case jsonKind::array:
      case jsonKind::object:
        out += v.kind == jsonKind::object ? '{' : '[';
        open.push_back({v.kind == jsonKind::object, itemsToWrite(v)});
        break;
    }
    // The next item of the innermost open container, closing those that
    // are done.
    next = nullptr;
    while (next == nullptr && !open.empty()) {
      openContainer& top = open.back();
      if (top.next == top.items.size()) {
        out += top.isObject ? '}' : ']';
        open.pop_back();
        continue;
      }
      if (top.next > 0) out += ',';
      const writeItem item = top.items[top.next++];
      if (top.isObject) {
        appendJSONString(*item.name, out);
        out += ':';
      }
      next = item.value;
    }
  }
  return true;
}

namespace {

// The host and the rest of a container path behind its mount point, "/"
// turned into "\". The separators at the start of the rest count as one:
// behind a host that ends in a separator ("\", "C:\"), or names a server
// alone ("\\server"), a second one would read as part of a share name.
std::string joinedHostPath(std::string_view host, std::string_view rest) {
  std::string joined(host);
  if (rest.empty()) return joined;
  if (joined.empty() || (joined.back() != '\\' && joined.back() != '/')) joined += '\\';
  std::size_t from = 0;
  while (from < rest.size() && (rest[from] == '/' || rest[from] == '\\')) ++from;
  for (char c : rest.substr(from)) joined += c == '/' ? '\\' : c;
  return joined;
}

}  // namespace

std::string hostFormOf(std::string_view text, const std::vector<pathMapping>& mappings) {
  for (const pathMapping& mapping : mappings) {
    const std::string_view container = mapping.container;
    if (text != container && !text.starts_with(std::string(container) + "/")) continue;
    return cleanWindowsPath(joinedHostPath(mapping.host, text.substr(container.size())));
  }
  return std::string(text);
}

void translateJSONValue(jsonValue& value, const std::vector<pathMapping>& mappings) {
  std::vector<jsonValue*> pending{&value};
  while (!pending.empty()) {
    jsonValue& v = *pending.back();
    pending.pop_back();
    if (v.kind == jsonKind::string) v.text = hostFormOf(v.text, mappings);
    for (jsonValue& element : v.elements) pending.push_back(&element);
    for (jsonMember& member : v.members) {
      member.name.text = hostFormOf(member.name.text, mappings);
      pending.push_back(&member.value);
    }
  }
}

std::string translateThroughTheTree(std::string_view captured, const std::vector<pathMapping>& mappings) {
  jsonReadResult read = readJSON(captured);
  if (!read.ok) return std::string(captured);
  translateJSONValue(read.document.root, mappings);
  std::string out;
  if (!writeJSON(read.document.root, out)) return std::string(captured);
  return out + "\n";
}

}  // namespace tarq::oracle
