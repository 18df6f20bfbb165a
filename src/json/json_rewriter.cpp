// The compact rewriter: writes each token by the shared output forms and
// puts each object's members in writing order once the object is complete.
#include "json/json_rewriter.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "json/json_output.h"

namespace tarq {

namespace {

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

}  // namespace

struct jsonRewriterState {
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

namespace {

// Works out the writing order of the members recorded from firstRecord on;
// false when they are already in it.
bool needsReordering(jsonRewriterState& rw, std::size_t firstRecord) {
  rw.nameViews.clear();
  for (std::size_t i = firstRecord; i < rw.records.size(); ++i) {
    rw.nameViews.emplace_back(rw.names.data() + rw.records[i].nameAt, rw.records[i].nameSize);
  }
  return !orderMembers(rw.memberOrder, rw.nameViews);
}

// Where the k-th member recorded from firstRecord on ends: at the comma
// before the next one, or at regionEnd for the last.
std::size_t memberEnd(const jsonRewriterState& rw, std::size_t firstRecord, std::size_t k, std::size_t regionEnd) {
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

bool reorderableInPlace(const jsonRewriterState& rw, const jsonRewriteFrame& frame, std::size_t regionSize) {
  // Moving bytes would shift the ranges noted for a postponed object inside.
  return regionSize <= inPlaceLimit && rw.postponed.size() == frame.postponedStart &&
         frame.moved + regionSize <= movedBytesFactor * regionSize;
}

// Reorders the members of the object between regionStart and the end of
// the output in place, through the scratch buffer.
void reorderInPlace(jsonRewriterState& rw, std::size_t regionStart, std::size_t firstRecord) {
  const std::size_t regionEnd = rw.out.size;
  if (rw.scratch.size() < regionEnd - regionStart) rw.scratch.resize(regionEnd - regionStart);
  char* d = rw.scratch.data();
  for (std::uint32_t k : rw.memberOrder.order) {
    if (d != rw.scratch.data()) *d++ = ',';
    const std::size_t start = rw.records[firstRecord + k].start;
    const std::size_t end = memberEnd(rw, firstRecord, k, regionEnd);
    copyOut(rw.out, start, end - start, d);
    d += end - start;
  }
  const std::size_t size = static_cast<std::size_t>(d - rw.scratch.data());
  copyIn(rw.out, regionStart, rw.scratch.data(), size);
  truncate(rw.out, regionStart + size);  // the last of equal names only: it may have shrunk
}

// Notes the writing order of the object of the frame, which ends at the end
// of the output, for the final copy.
void postpone(jsonRewriterState& rw, const jsonRewriteFrame& frame) {
  const std::size_t regionEnd = rw.out.size;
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

// A comma before every element of an array but the first; in an object the
// name's comma stands before the name.
void beforeValue(jsonRewriterState& rw) {
  if (rw.frames.empty()) return;
  jsonRewriteFrame& frame = rw.frames.back();
  if (!frame.isObject && frame.written++ > 0) append(rw.out, ',');
}

// Appends the output to dest with the members of every postponed object in
// writing order. Ranges wait on a stack (deep nesting stays off the call
// stack), pushed in the reverse of their order. The postponed objects
// directly inside a range are found from its last one backwards, each
// one's own inner objects lying right before it.
void copyInWritingOrder(const jsonRewriterState& rw, byteBlocks& dest) {
  constexpr std::size_t comma = ~std::size_t{0};  // a range start that stands for a comma
  std::vector<jsonOutputRange> pending{{0, rw.out.size, 0, rw.postponed.size()}};
  while (!pending.empty()) {
    const jsonOutputRange range = pending.back();
    pending.pop_back();
    if (range.start == comma) {
      append(dest, ',');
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
    appendRange(dest, rw.out, range.start, end);
  }
}

void rewriteOpen(jsonRewriterState& rw, bool isObject) {
  beforeValue(rw);
  rw.frames.push_back({isObject, rw.out.size, 0, rw.records.size(), rw.names.size(), rw.postponed.size(), 0});
  append(rw.out, isObject ? '{' : '[');
}

void rewriteClose(jsonRewriterState& rw) {
  jsonRewriteFrame frame = rw.frames.back();
  rw.frames.pop_back();
  if (frame.isObject && needsReordering(rw, frame.firstRecord)) {
    const std::size_t regionStart = frame.outStart + 1;
    const std::size_t regionSize = rw.out.size - regionStart;
    if (reorderableInPlace(rw, frame, regionSize)) {
      reorderInPlace(rw, regionStart, frame.firstRecord);
      frame.moved += regionSize;
    } else {
      postpone(rw, frame);
    }
  }
  append(rw.out, frame.isObject ? '}' : ']');
  if (!rw.frames.empty()) rw.frames.back().moved += frame.moved;
  if (frame.isObject) {
    rw.records.resize(frame.firstRecord);
    rw.names.resize(frame.namesStart);
  }
}

void rewriteName(jsonRewriterState& rw, std::string_view name) {
  jsonRewriteFrame& frame = rw.frames.back();
  if (frame.written++ > 0) append(rw.out, ',');
  rw.records.push_back({rw.out.size, rw.names.size(), name.size(), rw.postponed.size()});
  rw.names.append(name);
  putJSONString(rw.out, name);
  append(rw.out, ':');
}

void rewriteString(jsonRewriterState& rw, std::string_view text) {
  beforeValue(rw);
  putJSONString(rw.out, text);
}

void rewriteLiteral(jsonRewriterState& rw, std::string_view word) {
  beforeValue(rw);
  append(rw.out, word);
}

bool rewriteNumber(jsonRewriterState& rw, std::string_view text, double value) {
  beforeValue(rw);
  return putJSONNumber(rw.out, text, value);
}

}  // namespace

void jsonRewriterStateDeleter::operator()(jsonRewriterState* state) const { delete state; }

std::unique_ptr<jsonRewriterState, jsonRewriterStateDeleter> newJSONRewriterState() {
  return std::unique_ptr<jsonRewriterState, jsonRewriterStateDeleter>(new jsonRewriterState);
}

jsonToken rewriteUpToText(jsonRewriter& rewriter, jsonReader& reader) {
  jsonRewriterState& rw = *rewriter.state;
  for (;;) {
    const jsonToken token = nextJSONToken(reader);
    switch (token) {
      case jsonToken::beginArray: rewriteOpen(rw, false); break;
      case jsonToken::beginObject: rewriteOpen(rw, true); break;
      case jsonToken::endArray:
      case jsonToken::endObject: rewriteClose(rw); break;
      case jsonToken::number:
        if (!rewriteNumber(rw, reader.text, reader.number)) return jsonToken::failed;
        break;
      case jsonToken::trueLiteral: rewriteLiteral(rw, "true"); break;
      case jsonToken::falseLiteral: rewriteLiteral(rw, "false"); break;
      case jsonToken::nullLiteral: rewriteLiteral(rw, "null"); break;
      case jsonToken::name:
      case jsonToken::string:
      case jsonToken::needInput:
      case jsonToken::end:
      case jsonToken::failed: return token;
    }
  }
}

void rewriteText(jsonRewriter& rewriter, jsonToken nameOrString, std::string_view text) {
  jsonRewriterState& rw = *rewriter.state;
  if (nameOrString == jsonToken::name) {
    rewriteName(rw, text);
  } else {
    rewriteString(rw, text);
  }
}

byteBlocks& finishJSONRewriting(jsonRewriter& rewriter, byteBlocks& spare) {
  jsonRewriterState& rw = *rewriter.state;
  if (rw.postponed.empty()) return rw.out;
  truncate(spare, 0);
  copyInWritingOrder(rw, spare);
  return spare;
}

void restartJSONRewriting(jsonRewriter& rewriter) {
  jsonRewriterState& rw = *rewriter.state;
  truncate(rw.out, 0);
  rw.frames.clear();
  rw.records.clear();
  rw.names.clear();
  rw.nameViews.clear();
  rw.postponed.clear();
  rw.memberRanges.clear();
}

}  // namespace tarq
