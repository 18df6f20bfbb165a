#pragma once
// How JSON is written: the compact forms of strings and numbers, and the
// order of an object's members. Everything that writes JSON uses these.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "text/byte_blocks.h"

namespace tarq {

// A string as written, quotation marks included: the quotation mark, the
// backslash and control bytes escaped, "<", ">", "&", U+2028 and U+2029 as
// \u escapes, and each byte that does not begin a valid UTF-8 sequence as
// \ufffd.
void putJSONString(byteBlocks& out, std::string_view text);

// A string's text as written between its quotation marks with only the
// escapes that JSON requires (the quotation mark, the backslash and control
// bytes), every other byte as it is: for text put back into a string that
// a tool wrote, whose other bytes stay as the tool wrote them.
void appendJSONStringText(std::string& out, std::string_view text);

// A number as read (its text as written and its nearest double) in the
// number rule's form: the shortest digits that read back as the same
// double, in plain notation from 1e-6 up to below 1e21, otherwise with an
// exponent. An integer as written (digits and an optional minus sign)
// keeps its own text where that form would name a different exact value
// (9007199254740993 stays, 100 and 1e2 both give 100). False, and nothing
// written, for a value that is not finite.
bool putJSONNumber(byteBlocks& out, std::string_view text, double value);

// The order in which an object's members are written. Objects in arrays
// tend to repeat the names of the one before in the same order, so the
// last order is remembered (with copies of its names) and reused.
struct jsonMemberOrder {
  std::vector<std::uint32_t> order;  // text positions of the members to write, in writing order
  std::string lastNameBytes;
  std::vector<std::size_t> lastNameSizes;
  bool lastInTextOrder = false;
  bool remembered = false;
};

// Sets m.order for an object whose member names, in text order, are names:
// sorted by the unsigned bytes of the names (a prefix first), and of equal
// names only the last. Returns true when that is every member in text
// order, so the members as they stand are already in writing order.
bool orderMembers(jsonMemberOrder& m, std::span<const std::string_view> names);

}  // namespace tarq
