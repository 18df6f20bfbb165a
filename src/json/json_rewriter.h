#pragma once
// Rewriting a JSON text into the writer's compact form in one pass, without
// building a tree. The text is read by the same rules as readJSON and the
// result is what writeJSON would write for it, except that the caller
// supplies the text of every string (member names included) as it comes:
//
//   jsonRewriter rw = startJSONRewriting(text);
//   std::string_view decoded;
//   while (rewriteUntilString(rw, decoded)) rewriteString(rw, newText);
//   if (rw.cursor.failed) ...  // not one JSON document
//   std::string compact = finishJSONRewriting(rw, std::move(textOwner));
//
// Members are written in text order; when an object closes, its members
// are put in writing order (sorted, last of equal names). A small object
// is reordered at once, in place, unless that would move the bytes inside
// it too often (nested objects each reordered) or it holds a postponed
// object; otherwise only its order is noted, and the compact form is put
// together in that order by one copy at the end.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "json/json_lexer.h"
#include "json/json_output.h"

namespace tarq {

// One member of an open object: its name as given to rewriteString (in the
// text being read, or in `sideNames`), where it begins in the output, and
// how many objects had been postponed by then.
struct jsonMemberRecord {
  std::size_t start;   // of the member's name in the output
  std::size_t nameAt;  // offset in the text, or in sideNames when sideFlag is set in nameSize
  std::size_t nameSize;
  std::size_t postponedBefore;
};

struct jsonRewriteFrame {
  bool isObject;
  std::size_t outStart;       // of its opening bracket in the output
  std::size_t firstRecord;    // its members in `records`
  std::size_t sideStart;      // its names in `sideNames`
  std::size_t postponedStart; // objects inside it in `postponed`
  std::size_t moved;          // bytes inside it moved so far by reordering in place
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

enum class jsonRewriteStep : std::uint8_t { value, name, afterValue, end };

struct jsonRewriter {
  jsonCursor cursor;
  jsonOutput out;
  jsonRewriteStep next = jsonRewriteStep::value;
  bool stringIsName = false;  // of the string last handed out
  std::vector<jsonRewriteFrame> frames;
  std::vector<jsonMemberRecord> records;
  std::string sideNames;  // names that are not found in the text as they are
  std::vector<std::string_view> names;  // of the object being ordered
  jsonMemberOrder memberOrder;
  std::string scratch;  // a small object's members in writing order
  std::vector<jsonPostponedObject> postponed;
  std::vector<jsonOutputRange> memberRanges;  // of postponed objects, in writing order
};

// The text must stay unchanged until finishJSONRewriting.
jsonRewriter startJSONRewriting(std::string_view text);

// Rewrites up to the next string and returns true with its decoded text
// (valid until rewriteString); the caller must then call rewriteString once.
// False at the end of the text or on a failure (rw.cursor.failed).
bool rewriteUntilString(jsonRewriter& rw, std::string_view& decoded);

// Writes the text to stand for the string handed out last.
void rewriteString(jsonRewriter& rw, std::string_view text);

// The compact form, after the whole text has been rewritten without failure.
// textOwner is the buffer that holds the text (or any spare buffer): when
// postponed objects make a final copy necessary, the copy goes there if it
// fits, and textOwner comes back as the result.
std::string finishJSONRewriting(jsonRewriter& rw, std::string&& textOwner);

}  // namespace tarq
