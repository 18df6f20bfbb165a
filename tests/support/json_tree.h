#pragma once
// A JSON value tree, with a reader of whole texts and a writer: the oracle
// that the program's incremental reader and rewriter are checked against.
// It reads by its own code and writes through the program's output forms.
//
// The tree lives in a jsonDocument: every array, object and decoded string is
// carved from the document's arena, so a document of millions of values costs
// a few large allocations and is freed without walking the tree. Strings that
// need no decoding (no escapes, valid UTF-8) point straight into the text
// given to readJSON: that text must outlive the document and stay unchanged.
//
// Objects keep every member in text order, duplicate names included; the
// writer sorts them and keeps the last of equal names.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "paths/path_mapping.h"

namespace tarq::oracle {

enum class jsonKind : std::uint8_t { null, boolean, number, string, array, object };

struct jsonMember;

// Size and data of a string or container too large for a value's 28 bits.
struct jsonLargeSize {
  std::uint64_t size;
  const void* data;
};

// One value. Read and set it through the functions below. A number keeps
// its text as written beside its nearest double.
struct jsonValue {
  std::uint32_t head = 0;  // kind (bits 0-2), large flag (bit 3), size (bits 4-31)
  union {
    double number;
    bool boolean;
    const char* text;
    jsonValue* elements;
    jsonMember* members;
    const jsonLargeSize* large;  // when the large flag is set
  };
  std::string_view numberText;
  jsonValue() : number(0) {}
};

struct jsonMember {
  jsonValue name;  // always a string
  jsonValue value;
};

// Bump allocator behind a document. Blocks never move, so pointers into
// them stay valid when the document is moved.
struct jsonArena {
  std::vector<std::unique_ptr<std::byte[]>> blocks;
  std::byte* next = nullptr;
  std::size_t left = 0;
};

struct jsonDocument {
  jsonValue root;
  jsonArena arena;
};

struct jsonError {
  std::string description;  // one line, lower case
  std::size_t offset = 0;   // byte offset in the text where reading stopped
};

struct jsonReadResult {
  bool ok = false;
  jsonDocument document;
  jsonError error;
};

// The description reported when the text ends before a complete value.
inline constexpr std::string_view jsonUnexpectedEnd = "unexpected end of JSON input";

// At most this many arrays and objects may be open at once.
inline constexpr std::size_t jsonMaxDepth = 10000;

// Reads the whole text as exactly one JSON value with optional white space
// around it. Bad UTF-8 and lone surrogate escapes become U+FFFD.
jsonReadResult readJSON(std::string_view text);

// Appends the compact form of the value to out. Fails only for a number that
// is infinite or NaN; out then holds a partial result.
bool writeJSON(const jsonValue& value, std::string& out);

// Appends the written form of one string, quotation marks included.
void appendJSONString(std::string_view text, std::string& out);

// Translates every string of the value (member names included), in place,
// by the program's string rule; new texts are kept in the document.
// Members whose names become equal stay side by side: the writer keeps the
// later one.
void translateJSONValue(jsonDocument& document, jsonValue& value, const std::vector<pathMapping>& mappings);

// What output translation stands for, through the tree: read, translate,
// write and a line feed, or the captured bytes unchanged when they do not
// read.
std::string translateThroughTheTree(std::string_view captured, const std::vector<pathMapping>& mappings);

inline constexpr std::uint32_t jsonLargeFlag = 8;
inline constexpr unsigned jsonSizeShift = 4;
inline constexpr std::size_t jsonLargeSizeFrom = std::size_t{1} << 28;

inline jsonKind kindOf(const jsonValue& v) { return static_cast<jsonKind>(v.head & 7); }
inline bool booleanOf(const jsonValue& v) { return v.boolean; }
inline double numberOf(const jsonValue& v) { return v.number; }
// Bytes of a string, elements of an array, members of an object.
inline std::size_t sizeOf(const jsonValue& v) {
  return (v.head & jsonLargeFlag) ? static_cast<std::size_t>(v.large->size) : v.head >> jsonSizeShift;
}
inline const void* dataOf(const jsonValue& v) { return (v.head & jsonLargeFlag) ? v.large->data : v.text; }
inline std::string_view textOf(const jsonValue& v) { return {static_cast<const char*>(dataOf(v)), sizeOf(v)}; }
inline std::span<const jsonValue> elementsOf(const jsonValue& v) {
  return {static_cast<const jsonValue*>(dataOf(v)), sizeOf(v)};
}
inline std::span<jsonValue> elementsOf(jsonValue& v) {
  return {static_cast<jsonValue*>(const_cast<void*>(dataOf(v))), sizeOf(v)};
}
inline std::span<const jsonMember> membersOf(const jsonValue& v) {
  return {static_cast<const jsonMember*>(dataOf(v)), sizeOf(v)};
}
inline std::span<jsonMember> membersOf(jsonValue& v) {
  return {static_cast<jsonMember*>(const_cast<void*>(dataOf(v))), sizeOf(v)};
}

// Makes v an empty value of the given kind (false, 0, "", [] or {}).
inline void setKind(jsonValue& v, jsonKind kind) {
  v.head = static_cast<std::uint32_t>(kind);
  v.number = 0;
}

// Sets the data and size of a string or container whose kind is set.
void setPayload(jsonArena& arena, jsonValue& v, const void* data, std::size_t size);

// Replaces the text of a string value (or a member name) by a copy of text
// kept in the document's arena.
void replaceText(jsonDocument& document, jsonValue& stringValue, std::string_view text);

// Raw arena storage for the reader; aligned for jsonValue.
void* allocateInArena(jsonArena& arena, std::size_t bytes);

}  // namespace tarq::oracle
