#pragma once
// The test oracle for JSON output: a value tree with a reader of whole texts,
// a writer, and output translation through the tree. It is written straight
// from the reading and writing rules, the string rule and the Windows path
// cleaning rule, and shares no code with the program: the program's
// incremental reader, rewriter and relay are checked against it. It is
// meant to be plain, not fast.
//
// Objects keep every member in text order, duplicate names included; the
// writer sorts them and keeps the last of equal names. Trees may nest 10000
// deep, so nothing here walks them by recursion.
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "paths/path_mapping.h"

namespace tarq::oracle {

enum class jsonKind { null, boolean, number, string, array, object };

struct jsonMember;

struct jsonValue {
  jsonKind kind = jsonKind::null;
  bool boolean = false;
  double number = 0;
  std::string text;  // a string's decoded text, or a number as written
  std::vector<jsonValue> elements;
  std::vector<jsonMember> members;  // in text order

  jsonValue() = default;
  jsonValue(jsonValue&&) noexcept = default;
  jsonValue& operator=(jsonValue&&) noexcept = default;
  jsonValue(const jsonValue&) = delete;
  jsonValue& operator=(const jsonValue&) = delete;
  ~jsonValue();  // takes the tree apart level by level
};

struct jsonMember {
  jsonValue name;  // always a string
  jsonValue value;
};

struct jsonDocument {
  jsonValue root;
};

struct jsonError {
  std::string description;  // one line, lower case, as the program words it
  std::size_t offset = 0;   // of the byte where reading stopped
};

struct jsonReadResult {
  bool ok = false;
  jsonDocument document;
  jsonError error;
};

// The description when the text ends before a complete value.
inline constexpr std::string_view jsonUnexpectedEnd = "unexpected end of JSON input";

// Reads the whole text as exactly one JSON value with optional white space
// around it.
jsonReadResult readJSON(std::string_view text);

// Appends the compact form of the value to out. Fails only for a number that
// is infinite or NaN; out then holds a partial result.
bool writeJSON(const jsonValue& value, std::string& out);

// Appends the written form of one string, quotation marks included.
void appendJSONString(std::string_view text, std::string& out);

// Appends the written form of a number written as numberText and read as
// value; false for a value that is not finite.
bool appendJSONNumber(std::string_view numberText, double value, std::string& out);

// Translates every string of the value (member names included), in place,
// by the string rule. Members whose names become equal stay side by side:
// the writer keeps the later one.
void translateJSONValue(jsonValue& value, const std::vector<pathMapping>& mappings);

// The string rule: the host path of a container path (first matching
// mapping), or the text unchanged.
std::string hostFormOf(std::string_view text, const std::vector<pathMapping>& mappings);

// What output translation stands for: read, translate, write and a line
// feed, or the captured bytes unchanged when they do not read.
std::string translateThroughTheTree(std::string_view captured, const std::vector<pathMapping>& mappings);

inline jsonKind kindOf(const jsonValue& v) { return v.kind; }
inline bool booleanOf(const jsonValue& v) { return v.boolean; }
inline double numberOf(const jsonValue& v) { return v.number; }
inline std::string_view textOf(const jsonValue& v) { return v.text; }
inline std::span<const jsonValue> elementsOf(const jsonValue& v) { return v.elements; }
inline std::span<const jsonMember> membersOf(const jsonValue& v) { return v.members; }

}  // namespace tarq::oracle
