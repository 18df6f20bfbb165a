// The oracle's reader: one pass over the whole text with an explicit stack
// of open arrays and objects, so nesting depth never reaches the call stack.
#include <cstring>

#include "json_tree.h"
#include "json_tree_lexer.h"

namespace tarq::oracle {

namespace {

constexpr std::size_t arenaBlockSize = std::size_t{1} << 16;

std::byte* newBlock(jsonArena& arena, std::size_t bytes) {
  arena.blocks.emplace_back(new std::byte[bytes]);
  return arena.blocks.back().get();
}

}  // namespace

void* allocateInArena(jsonArena& arena, std::size_t bytes) {
  bytes = (bytes + 7) & ~std::size_t{7};
  if (bytes > arenaBlockSize / 4) return newBlock(arena, bytes);  // keeps the current block
  if (bytes > arena.left) {
    arena.next = newBlock(arena, arenaBlockSize);
    arena.left = arenaBlockSize;
  }
  std::byte* result = arena.next;
  arena.next += bytes;
  arena.left -= bytes;
  return result;
}

void setPayload(jsonArena& arena, jsonValue& v, const void* data, std::size_t size) {
  v.head &= 7;
  if (size < jsonLargeSizeFrom) {
    v.head |= static_cast<std::uint32_t>(size) << jsonSizeShift;
    v.text = static_cast<const char*>(data);
    return;
  }
  auto* large = static_cast<jsonLargeSize*>(allocateInArena(arena, sizeof(jsonLargeSize)));
  *large = {size, data};
  v.head |= jsonLargeFlag;
  v.large = large;
}

void replaceText(jsonDocument& document, jsonValue& stringValue, std::string_view text) {
  char* copy = nullptr;
  if (!text.empty()) {
    copy = static_cast<char*>(allocateInArena(document.arena, text.size()));
    std::memcpy(copy, text.data(), text.size());
  }
  setPayload(document.arena, stringValue, copy, text.size());
}

namespace {

struct openContainer {
  bool isObject;
  std::size_t firstPending;  // where its elements (or name/value pairs) begin in `pending`
};

struct reader {
  jsonCursor c;
  jsonDocument* document = nullptr;
  std::vector<jsonValue> pending;  // values of open containers, in text order
  std::vector<openContainer> open;
};

// Reads a string; the cursor is at its opening quotation mark. Decoded
// texts are copied into the arena, plain ones point into the text.
bool readString(reader& r, jsonValue& value) {
  std::string_view text;
  bool decoded = false;
  if (!readStringToken(r.c, text, decoded)) return false;
  setKind(value, jsonKind::string);
  if (decoded) {
    replaceText(*r.document, value, text);
  } else {
    setPayload(r.document->arena, value, text.data(), text.size());
  }
  return true;
}

bool readNumber(reader& r, jsonValue& value) {
  double number = 0;
  std::string_view text;
  if (!readNumberToken(r.c, number, text)) return false;
  setKind(value, jsonKind::number);
  value.number = number;
  value.numberText = text;
  return true;
}

bool readLiteral(reader& r, std::string_view word, jsonValue& value) {
  if (!readLiteralToken(r.c, word)) return false;
  if (word == "null") {
    setKind(value, jsonKind::null);
  } else {
    setKind(value, jsonKind::boolean);
    value.boolean = word == "true";
  }
  return true;
}

// Reads a member name and its colon, leaving the cursor at the member's value.
bool readMemberName(reader& r) {
  skipWhiteSpace(r.c);
  if (atEnd(r.c) || peek(r.c) != '"') return failAt(r.c, "expected a string as member name");
  jsonValue name;
  if (!readString(r, name)) return false;
  r.pending.push_back(name);
  skipWhiteSpace(r.c);
  if (atEnd(r.c) || peek(r.c) != ':') return failAt(r.c, "expected ':' after a member name");
  ++r.c.pos;
  return true;
}

// Moves the values of the innermost open container into the arena.
jsonValue closeContainer(reader& r) {
  const openContainer top = r.open.back();
  r.open.pop_back();
  const std::size_t count = r.pending.size() - top.firstPending;
  jsonValue value;
  setKind(value, top.isObject ? jsonKind::object : jsonKind::array);
  if (count > 0) {
    void* storage = allocateInArena(r.document->arena, count * sizeof(jsonValue));
    std::memcpy(storage, r.pending.data() + top.firstPending, count * sizeof(jsonValue));
    setPayload(r.document->arena, value, storage, top.isObject ? count / 2 : count);
  }
  r.pending.resize(top.firstPending);
  return value;
}

// Opens an array or object at the cursor. Returns true with `closed` set when
// it is empty and already complete.
bool openContainerAt(reader& r, bool isObject, jsonValue& closed, bool& isClosed) {
  if (r.open.size() >= jsonMaxDepth) return failTooDeep(r.c);
  ++r.c.pos;
  r.open.push_back({isObject, r.pending.size()});
  skipWhiteSpace(r.c);
  isClosed = !atEnd(r.c) && peek(r.c) == (isObject ? '}' : ']');
  if (isClosed) {
    ++r.c.pos;
    closed = closeContainer(r);
    return true;
  }
  return !isObject || readMemberName(r);
}

// Reads the value at the cursor. A complete value is stored in `value` with
// complete = true; an opened, non-empty container leaves complete = false.
bool readValueStart(reader& r, jsonValue& value, bool& complete) {
  skipWhiteSpace(r.c);
  if (atEnd(r.c)) return failAtEnd(r.c);
  complete = true;
  switch (peek(r.c)) {
    case '{': return openContainerAt(r, true, value, complete);
    case '[': return openContainerAt(r, false, value, complete);
    case '"': return readString(r, value);
    case 't': return readLiteral(r, "true", value);
    case 'f': return readLiteral(r, "false", value);
    case 'n': return readLiteral(r, "null", value);
    default:
      if (peek(r.c) == '-' || isDigit(peek(r.c))) return readNumber(r, value);
      return failAt(r.c, "expected a value");
  }
}

// After a value inside a container: a comma leads to the next value
// (more = true); a closing bracket completes the container into `value`.
bool readAfterValue(reader& r, jsonValue& value, bool& more) {
  skipWhiteSpace(r.c);
  if (atEnd(r.c)) return failAtEnd(r.c);
  const bool isObject = r.open.back().isObject;
  const unsigned char next = peek(r.c);
  if (next == ',') {
    ++r.c.pos;
    more = true;
    return !isObject || readMemberName(r);
  }
  if (next == (isObject ? '}' : ']')) {
    ++r.c.pos;
    more = false;
    value = closeContainer(r);
    return true;
  }
  return failAt(r.c, isObject ? "expected ',' or '}' after a member" : "expected ',' or ']' after an element");
}

bool readDocument(reader& r) {
  jsonValue value;
  bool complete = false;
  for (;;) {
    if (!readValueStart(r, value, complete)) return false;
    if (!complete) continue;  // the first value of a new container comes next
    for (;;) {
      if (r.open.empty()) {
        r.document->root = value;
        return true;
      }
      r.pending.push_back(value);
      bool more = false;
      if (!readAfterValue(r, value, more)) return false;
      if (more) break;
    }
  }
}

}  // namespace

jsonReadResult readJSON(std::string_view text) {
  jsonReadResult result;
  reader r;
  r.c.text = text;
  r.document = &result.document;
  r.pending.reserve(256);
  if (readDocument(r)) {
    skipWhiteSpace(r.c);
    if (!atEnd(r.c)) failAfterTopLevelValue(r.c);
  }
  result.ok = !r.c.failed;
  if (r.c.failed) {
    result.error = std::move(r.c.error);
    result.document = {};
  }
  return result;
}

}  // namespace tarq::oracle
