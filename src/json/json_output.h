#pragma once
// The writer's token forms, shared by the tree writer and the streaming
// rewriter: one copy of the string replacements and the number rule.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarq {

// Bytes being written: the first `used` bytes of `bytes` are written, the
// rest is room. `bytes` grows in steps of up to 1 MiB (smaller while it is
// small: every byte of it is touched) and is trimmed by the owner at the
// end, so the common case of a put is one compare.
struct jsonOutput {
  std::string bytes;
  std::size_t used = 0;
};

inline char* room(jsonOutput& o, std::size_t n) {
  if (o.bytes.size() - o.used < n) {
    const std::size_t step = std::clamp<std::size_t>(o.used, 4096, std::size_t{1} << 20);
    o.bytes.resize(o.used + std::max(n, step));
  }
  return o.bytes.data() + o.used;
}

inline void put(jsonOutput& o, const char* data, std::size_t n) {
  std::memcpy(room(o, n), data, n);
  o.used += n;
}

inline void put(jsonOutput& o, std::string_view text) { put(o, text.data(), text.size()); }

inline void put(jsonOutput& o, char c) {
  *room(o, 1) = c;
  ++o.used;
}

// A string as the writer writes it, quotation marks included.
void putJSONString(jsonOutput& o, std::string_view text);

// A number by the number rule; false (and nothing written) when it is not
// finite.
bool putJSONNumber(jsonOutput& o, double number);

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
