#pragma once
// Writing a JSON document again in compact form as its tokens are read,
// without building a tree: the caller hands over each token in text order
// (with the text it wants for every string, member names included), and the
// rewriter writes it at once.
//
// Members are written in text order; when an object closes, its members
// are put in writing order (sorted, the last of equal names kept). A small
// object is reordered at once, in place, unless that would move the bytes
// inside it too often (nested objects each reordered) or it holds a
// postponed object; otherwise only its order is noted, and the compact form
// is put together in that order by one copy at the end.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "json/json_output.h"
#include "text/byte_blocks.h"

namespace tarq {

// One member of an open object: where it begins in the output, its name
// (in `names`), and how many objects had been postponed by then.
struct jsonMemberRecord {
  std::size_t start;
  std::size_t nameAt;
  std::size_t nameSize;
  std::size_t postponedBefore;
};

struct jsonRewriteFrame {
  bool isObject;
  std::size_t outStart;        // of its opening bracket in the output
  std::size_t written;         // elements or members so far
  std::size_t firstRecord;     // its members in `records`
  std::size_t namesStart;      // its names in `names`
  std::size_t postponedStart;  // objects inside it in `postponed`
  std::size_t moved;           // bytes inside it moved so far by reordering in place
};

// A range of the output, with the postponed objects inside it: the entries
// [postponedFrom, postponedTo) of `postponed`.
struct jsonOutputRange {
  std::size_t start;
  std::size_t end;
  std::size_t postponedFrom;
  std::size_t postponedTo;
};

// An object whose members are put in writing order only at the end: the
// range between its braces, its members' ranges in `memberRanges`, and
// where the objects postponed inside it begin in `postponed` (they come
// right before it: objects are postponed as they close).
struct jsonPostponedObject {
  std::size_t regionStart;
  std::size_t regionEnd;
  std::size_t firstMember;
  std::size_t memberCount;
  std::size_t insideFrom;
};

struct jsonRewriter {
  byteBlocks out;
  std::vector<jsonRewriteFrame> frames;
  std::vector<jsonMemberRecord> records;
  std::string names;  // of the members of open objects
  std::vector<std::string_view> nameViews;  // of the object being ordered
  jsonMemberOrder memberOrder;
  std::string scratch;  // a small object's members in writing order
  std::vector<jsonPostponedObject> postponed;
  std::vector<jsonOutputRange> memberRanges;  // of postponed objects, in writing order
};

void rewriteOpen(jsonRewriter& rw, bool isObject);
void rewriteClose(jsonRewriter& rw);
void rewriteName(jsonRewriter& rw, std::string_view name);
void rewriteString(jsonRewriter& rw, std::string_view text);
void rewriteLiteral(jsonRewriter& rw, std::string_view word);
// False for a value that cannot be written (not finite).
bool rewriteNumber(jsonRewriter& rw, std::string_view text, double value);

// The compact form, once the whole document has been rewritten: the output
// itself, or, when objects were postponed, its copy in writing order, made
// into `spare` (whose bytes are dropped; its blocks are reused).
byteBlocks& finishJSONRewriting(jsonRewriter& rw, byteBlocks& spare);

}  // namespace tarq
