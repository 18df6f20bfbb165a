// The oracle's writer: walks the tree with an explicit stack and writes
// through the program's output forms (strings, numbers, member order).
#include <vector>

#include "json/json_output.h"
#include "json_tree.h"
#include "output/output_translation.h"
#include "text/byte_blocks.h"

namespace tarq::oracle {

namespace {

struct writeFrame {
  const jsonValue* container;
  std::size_t next;        // index of the next element or member to write
  std::size_t orderStart;  // an object's members in sorted order, in `order`
  std::size_t count;
};

struct jsonWriter {
  byteBlocks out;
  std::vector<writeFrame> frames;
  std::vector<const jsonMember*> order;
  std::vector<std::string_view> names;  // of the object being ordered
  jsonMemberOrder memberOrder;
};

// Appends the members of an object to w.order, sorted by name, keeping only
// the last member of equal names.
void appendSortedMembers(jsonWriter& w, const jsonValue& object) {
  const std::span<const jsonMember> members = membersOf(object);
  w.names.clear();
  for (const jsonMember& member : members) w.names.push_back(textOf(member.name));
  orderMembers(w.memberOrder, w.names);
  for (std::uint32_t i : w.memberOrder.order) w.order.push_back(&members[i]);
}

// Writes a scalar, or opens a container (pushing a frame unless it is
// empty). False for a number that cannot be written.
bool beginValue(jsonWriter& w, const jsonValue& value) {
  switch (kindOf(value)) {
    case jsonKind::null: append(w.out, "null"); return true;
    case jsonKind::boolean: append(w.out, booleanOf(value) ? std::string_view("true") : std::string_view("false")); return true;
    case jsonKind::number: return putJSONNumber(w.out, value.numberText, numberOf(value));
    case jsonKind::string: putJSONString(w.out, textOf(value)); return true;
    case jsonKind::array:
      if (sizeOf(value) == 0) {
        append(w.out, "[]");
      } else {
        append(w.out, '[');
        w.frames.push_back({&value, 0, w.order.size(), sizeOf(value)});
      }
      return true;
    case jsonKind::object: {
      const std::size_t start = w.order.size();
      appendSortedMembers(w, value);
      append(w.out, '{');
      w.frames.push_back({&value, 0, start, w.order.size() - start});
      return true;
    }
  }
  return false;
}

// The next element or member value of the innermost open container,
// closing finished containers on the way; null at the end.
const jsonValue* nextValue(jsonWriter& w) {
  while (!w.frames.empty()) {
    writeFrame& frame = w.frames.back();
    const bool isObject = kindOf(*frame.container) == jsonKind::object;
    if (frame.next == frame.count) {
      append(w.out, isObject ? '}' : ']');
      w.order.resize(frame.orderStart);
      w.frames.pop_back();
      continue;
    }
    if (frame.next > 0) append(w.out, ',');
    const std::size_t index = frame.next++;
    if (!isObject) return &elementsOf(*frame.container)[index];
    const jsonMember* member = w.order[frame.orderStart + index];
    putJSONString(w.out, textOf(member->name));
    append(w.out, ':');
    return &member->value;
  }
  return nullptr;
}

}  // namespace

void appendJSONString(std::string_view text, std::string& out) {
  byteBlocks o;
  putJSONString(o, text);
  std::vector<std::string_view> pieces;
  heldPieces(o, pieces);
  for (std::string_view piece : pieces) out.append(piece);
}

bool writeJSON(const jsonValue& value, std::string& out) {
  jsonWriter w;
  bool ok = true;
  for (const jsonValue* next = &value; next != nullptr && ok; next = nextValue(w)) ok = beginValue(w, *next);
  std::vector<std::string_view> pieces;
  heldPieces(w.out, pieces);
  for (std::string_view piece : pieces) out.append(piece);
  return ok;
}

void translateJSONValue(jsonDocument& document, jsonValue& value, const std::vector<pathMapping>& mappings) {
  const containerPathRule rule = prepareContainerPathRule(mappings);
  std::string hostPath;
  auto translateString = [&](jsonValue& s) {
    if (translateContainerPath(textOf(s), rule, hostPath)) replaceText(document, s, hostPath);
  };
  std::vector<jsonValue*> pending{&value};
  while (!pending.empty()) {
    jsonValue& v = *pending.back();
    pending.pop_back();
    if (kindOf(v) == jsonKind::string) {
      translateString(v);
    } else if (kindOf(v) == jsonKind::array) {
      for (jsonValue& element : elementsOf(v)) pending.push_back(&element);
    } else if (kindOf(v) == jsonKind::object) {
      for (jsonMember& member : membersOf(v)) {
        translateString(member.name);
        pending.push_back(&member.value);
      }
    }
  }
}

std::string translateThroughTheTree(std::string_view captured, const std::vector<pathMapping>& mappings) {
  jsonReadResult read = readJSON(captured);
  if (!read.ok) return std::string(captured);
  translateJSONValue(read.document, read.document.root, mappings);
  std::string out;
  if (!writeJSON(read.document.root, out)) return std::string(captured);
  return out + "\n";
}

}  // namespace tarq::oracle
