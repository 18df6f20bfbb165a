// The streaming rewriter: reads by the shared token rules, writes by the
// shared token forms, and reorders each object's members in the output once
// the object is complete.
#include "json/json_rewriter.h"

#include <cstring>
#include <functional>

namespace tarq {

namespace {

// Set in jsonMemberRecord::nameSize for a name kept in sideNames.
constexpr std::size_t sideFlag = std::size_t{1} << (sizeof(std::size_t) * 8 - 1);

std::string_view nameOf(const jsonRewriter& rw, const jsonMemberRecord& record) {
  if ((record.nameSize & sideFlag) != 0) return {rw.sideNames.data() + record.nameAt, record.nameSize & ~sideFlag};
  return {rw.cursor.text.data() + record.nameAt, record.nameSize};
}

bool liesWithin(std::string_view part, std::string_view whole) {
  const std::less_equal<const char*> notAfter;
  return !part.empty() && notAfter(whole.data(), part.data()) &&
         notAfter(part.data() + part.size(), whole.data() + whole.size());
}

// A name found in the text as it is costs no copy; others (decoded or
// replaced by the caller) are kept aside until their object is complete.
void recordMember(jsonRewriter& rw, std::string_view name) {
  const std::string_view text = rw.cursor.text;
  jsonMemberRecord record{rw.out.used, 0, name.size(), rw.postponed.size()};
  if (liesWithin(name, text)) {
    record.nameAt = static_cast<std::size_t>(name.data() - text.data());
  } else {
    record.nameAt = rw.sideNames.size();
    record.nameSize |= sideFlag;
    rw.sideNames.append(name);
  }
  rw.records.push_back(record);
}

// Works out the writing order of the members recorded from firstRecord on;
// false when they are already in it.
bool needsReordering(jsonRewriter& rw, std::size_t firstRecord) {
  rw.names.clear();
  for (std::size_t i = firstRecord; i < rw.records.size(); ++i) rw.names.push_back(nameOf(rw, rw.records[i]));
  return !orderMembers(rw.memberOrder, rw.names);
}

// Where the k-th member recorded from firstRecord on ends: at the comma
// before the next one, or at regionEnd for the last.
std::size_t memberEnd(const jsonRewriter& rw, std::size_t firstRecord, std::size_t k, std::size_t regionEnd) {
  return firstRecord + k + 1 < rw.records.size() ? rw.records[firstRecord + k + 1].start - 1 : regionEnd;
}

// Objects up to this size (between the braces) may be reordered as they
// close, through a scratch buffer that stays in the cache.
constexpr std::size_t inPlaceLimit = 16 * 1024;

// An object is reordered in place only while the bytes moved inside it,
// its own move included, stay within this many times its size. Objects
// reordered in place that lie in no other one do not overlap, so all moves
// together stay within this many times the output, however deep objects
// nest and however many of them must be reordered.
constexpr std::size_t movedBytesFactor = 64;

bool reorderableInPlace(const jsonRewriter& rw, const jsonRewriteFrame& frame, std::size_t regionSize) {
  // Moving bytes would shift the ranges noted for a postponed object inside.
  return regionSize <= inPlaceLimit && rw.postponed.size() == frame.postponedStart &&
         frame.moved + regionSize <= movedBytesFactor * regionSize;
}

// Reorders the members of the object between regionStart and the end of
// the output in place, through the scratch buffer.
void reorderInPlace(jsonRewriter& rw, std::size_t regionStart, std::size_t firstRecord) {
  const std::size_t regionEnd = rw.out.used;
  if (rw.scratch.size() < regionEnd - regionStart) rw.scratch.resize(regionEnd - regionStart);
  char* d = rw.scratch.data();
  for (std::uint32_t k : rw.memberOrder.order) {
    if (d != rw.scratch.data()) *d++ = ',';
    const std::size_t start = rw.records[firstRecord + k].start;
    const std::size_t end = memberEnd(rw, firstRecord, k, regionEnd);
    std::memcpy(d, rw.out.bytes.data() + start, end - start);
    d += end - start;
  }
  const std::size_t size = static_cast<std::size_t>(d - rw.scratch.data());
  std::memcpy(rw.out.bytes.data() + regionStart, rw.scratch.data(), size);
  rw.out.used = regionStart + size;
}

// Notes the writing order of the object of the frame, which ends at the end
// of the output, for the final copy.
void postpone(jsonRewriter& rw, const jsonRewriteFrame& frame) {
  const std::size_t regionEnd = rw.out.used;
  const std::size_t first = frame.firstRecord;
  for (std::uint32_t k : rw.memberOrder.order) {
    const bool last = first + k + 1 == rw.records.size();
    const std::size_t postponedTo = last ? rw.postponed.size() : rw.records[first + k + 1].postponedBefore;
    rw.memberRanges.push_back({rw.records[first + k].start, memberEnd(rw, first, k, regionEnd),
                               rw.records[first + k].postponedBefore, postponedTo});
  }
  const std::size_t count = rw.memberOrder.order.size();
  rw.postponed.push_back({frame.outStart + 1, regionEnd, rw.memberRanges.size() - count, count, frame.postponedStart});
}

void closeContainer(jsonRewriter& rw) {
  jsonRewriteFrame frame = rw.frames.back();
  rw.frames.pop_back();
  rw.next = jsonRewriteStep::afterValue;
  if (frame.isObject && needsReordering(rw, frame.firstRecord)) {
    const std::size_t regionStart = frame.outStart + 1;
    const std::size_t regionSize = rw.out.used - regionStart;
    if (reorderableInPlace(rw, frame, regionSize)) {
      reorderInPlace(rw, regionStart, frame.firstRecord);
      frame.moved += regionSize;
    } else {
      postpone(rw, frame);
    }
  }
  put(rw.out, frame.isObject ? '}' : ']');
  if (!rw.frames.empty()) rw.frames.back().moved += frame.moved;
  if (frame.isObject) {
    rw.records.resize(frame.firstRecord);
    rw.sideNames.resize(frame.sideStart);
  }
}

// Copies the output to dest with the members of every postponed object in
// writing order, and returns the bytes copied. Ranges wait on a stack (deep
// nesting stays off the call stack), pushed in the reverse of their order.
// The postponed objects directly inside a range are found from its last
// one backwards, each one's own inner objects lying right before it.
std::size_t copyInWritingOrder(const jsonRewriter& rw, char* dest) {
  constexpr std::size_t comma = ~std::size_t{0};  // a range start that stands for a comma
  const char* out = rw.out.bytes.data();
  char* d = dest;
  std::vector<jsonOutputRange> pending{{0, rw.out.used, 0, rw.postponed.size()}};
  while (!pending.empty()) {
    const jsonOutputRange range = pending.back();
    pending.pop_back();
    if (range.start == comma) {
      *d++ = ',';
      continue;
    }
    std::size_t end = range.end;
    for (std::size_t i = range.postponedTo; i > range.postponedFrom;) {
      const jsonPostponedObject& object = rw.postponed[i - 1];
      pending.push_back({object.regionEnd, end, 0, 0});
      for (std::size_t m = object.memberCount; m-- > 0;) {
        pending.push_back(rw.memberRanges[object.firstMember + m]);
        if (m > 0) pending.push_back({comma, comma, 0, 0});
      }
      end = object.regionStart;
      i = object.insideFrom;
    }
    std::memcpy(d, out + range.start, end - range.start);
    d += end - range.start;
  }
  return static_cast<std::size_t>(d - dest);
}

// What one step of rewriting came to.
enum class stepResult : std::uint8_t { proceed, string, stop };

stepResult openContainer(jsonRewriter& rw, bool isObject) {
  jsonCursor& c = rw.cursor;
  if (rw.frames.size() >= jsonMaxDepth) {
    failTooDeep(c);
    return stepResult::stop;
  }
  ++c.pos;
  rw.frames.push_back({isObject, rw.out.used, rw.records.size(), rw.sideNames.size(), rw.postponed.size(), 0});
  put(rw.out, isObject ? '{' : '[');
  skipWhiteSpace(c);
  if (!atEnd(c) && peek(c) == (isObject ? '}' : ']')) {
    ++c.pos;
    closeContainer(rw);
  } else {
    rw.next = isObject ? jsonRewriteStep::name : jsonRewriteStep::value;
  }
  return stepResult::proceed;
}

stepResult takeString(jsonRewriter& rw, std::string_view& decoded, bool isName) {
  bool wasDecoded = false;
  if (!readStringToken(rw.cursor, decoded, wasDecoded)) return stepResult::stop;
  rw.stringIsName = isName;
  return stepResult::string;
}

stepResult rewriteLiteral(jsonRewriter& rw, std::string_view word) {
  if (!readLiteralToken(rw.cursor, word)) return stepResult::stop;
  put(rw.out, word);
  rw.next = jsonRewriteStep::afterValue;
  return stepResult::proceed;
}

stepResult rewriteNumber(jsonRewriter& rw) {
  double number = 0;
  if (!readNumberToken(rw.cursor, number)) return stepResult::stop;
  if (!putJSONNumber(rw.out, number)) {
    fail(rw.cursor, "number cannot be written");  // never read so; fails as writing would
    return stepResult::stop;
  }
  rw.next = jsonRewriteStep::afterValue;
  return stepResult::proceed;
}

stepResult startValue(jsonRewriter& rw, std::string_view& decoded) {
  jsonCursor& c = rw.cursor;
  skipWhiteSpace(c);
  if (atEnd(c)) {
    failAtEnd(c);
    return stepResult::stop;
  }
  const unsigned char b = peek(c);
  switch (b) {
    case '{': return openContainer(rw, true);
    case '[': return openContainer(rw, false);
    case '"': return takeString(rw, decoded, false);
    case 't': return rewriteLiteral(rw, "true");
    case 'f': return rewriteLiteral(rw, "false");
    case 'n': return rewriteLiteral(rw, "null");
    default:
      if (b == '-' || isDigit(b)) return rewriteNumber(rw);
      failAt(c, "expected a value");
      return stepResult::stop;
  }
}

stepResult startName(jsonRewriter& rw, std::string_view& decoded) {
  jsonCursor& c = rw.cursor;
  skipWhiteSpace(c);
  if (atEnd(c) || peek(c) != '"') {
    failAt(c, "expected a string as member name");
    return stepResult::stop;
  }
  return takeString(rw, decoded, true);
}

// After a complete value: the end of the text at the top level, otherwise a
// comma or the closing bracket of the innermost container.
stepResult continueAfterValue(jsonRewriter& rw) {
  jsonCursor& c = rw.cursor;
  skipWhiteSpace(c);
  if (rw.frames.empty()) {
    if (!atEnd(c)) failAfterTopLevelValue(c);
    rw.next = jsonRewriteStep::end;
    return stepResult::stop;
  }
  if (atEnd(c)) {
    failAtEnd(c);
    return stepResult::stop;
  }
  const bool isObject = rw.frames.back().isObject;
  const unsigned char b = peek(c);
  if (b == ',') {
    ++c.pos;
    put(rw.out, ',');
    rw.next = isObject ? jsonRewriteStep::name : jsonRewriteStep::value;
    return stepResult::proceed;
  }
  if (b == (isObject ? '}' : ']')) {
    ++c.pos;
    closeContainer(rw);
    return stepResult::proceed;
  }
  failAt(c, isObject ? "expected ',' or '}' after a member" : "expected ',' or ']' after an element");
  return stepResult::stop;
}

}  // namespace

jsonRewriter startJSONRewriting(std::string_view text) {
  jsonRewriter rw;
  rw.cursor.text = text;
  // Compact output is rarely longer than its text; only written pages are touched.
  rw.out.bytes.reserve(text.size() + 1);
  return rw;
}

bool rewriteUntilString(jsonRewriter& rw, std::string_view& decoded) {
  for (;;) {
    if (rw.cursor.failed) return false;
    stepResult result = stepResult::stop;
    switch (rw.next) {
      case jsonRewriteStep::value: result = startValue(rw, decoded); break;
      case jsonRewriteStep::name: result = startName(rw, decoded); break;
      case jsonRewriteStep::afterValue: result = continueAfterValue(rw); break;
      case jsonRewriteStep::end: return false;
    }
    if (result != stepResult::proceed) return result == stepResult::string;
  }
}

void rewriteString(jsonRewriter& rw, std::string_view text) {
  if (!rw.stringIsName) {
    putJSONString(rw.out, text);
    rw.next = jsonRewriteStep::afterValue;
    return;
  }
  recordMember(rw, text);
  putJSONString(rw.out, text);
  jsonCursor& c = rw.cursor;
  skipWhiteSpace(c);
  if (atEnd(c) || peek(c) != ':') {
    failAt(c, "expected ':' after a member name");
    return;
  }
  ++c.pos;
  put(rw.out, ':');
  rw.next = jsonRewriteStep::value;
}

std::string finishJSONRewriting(jsonRewriter& rw, std::string&& textOwner) {
  if (rw.postponed.empty()) {
    rw.out.bytes.resize(rw.out.used);
    return std::move(rw.out.bytes);
  }
  // Nothing points into the text any more. A byte to spare lets the caller
  // add a line feed without moving the result.
  if (textOwner.size() > rw.out.used) {
    textOwner.resize(copyInWritingOrder(rw, textOwner.data()));
    return std::move(textOwner);
  }
  std::string result(rw.out.used, '\0');
  result.resize(copyInWritingOrder(rw, result.data()));
  return result;
}

}  // namespace tarq
