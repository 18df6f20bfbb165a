#pragma once
// Bytes held in a list of blocks. Growing never moves or copies what is
// held, and a block's pages are touched only when bytes are written into
// them: memory is time here (a page costs most when it is first touched).
// Blocks double from 4 KiB up to 1 MiB, so a short output takes little.
// Positions are offsets into the held bytes as if they were one run.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace tarq {

inline constexpr std::size_t byteBlockFirstSize = std::size_t{1} << 12;
inline constexpr std::size_t byteBlockMaxSize = std::size_t{1} << 20;

struct byteBlocks {
  std::vector<std::unique_ptr<char[]>> blocks;  // allocated as needed, kept when bytes are dropped
  std::size_t size = 0;                         // bytes held
  char* cursor = nullptr;                       // where the next byte goes, in the current block
  char* limit = nullptr;                        // the end of the current block
};

// The free room behind the held bytes up to the end of their block, in a new
// block when that one is full; never empty. Bytes written there are held
// once `grow` counts them.
std::span<char> roomAtEnd(byteBlocks& b);

inline void grow(byteBlocks& b, std::size_t count) {
  b.size += count;
  b.cursor += count;
}

// Copies count bytes. Most pieces of JSON are short, and a call to the C
// library's memcpy costs more than the copy (on some C libraries much
// more), so up to 128 bytes are copied inline with fixed-size moves: the
// first and the last part, overlapping where the count is in between.
inline void copyBytes(char* to, const char* from, std::size_t count) {
  if (count > 128) {
    std::memcpy(to, from, count);
  } else if (count >= 64) {
    char head[64], tail[64];
    std::memcpy(head, from, 64);
    std::memcpy(tail, from + count - 64, 64);
    std::memcpy(to, head, 64);
    std::memcpy(to + count - 64, tail, 64);
  } else if (count >= 32) {
    char head[32], tail[32];
    std::memcpy(head, from, 32);
    std::memcpy(tail, from + count - 32, 32);
    std::memcpy(to, head, 32);
    std::memcpy(to + count - 32, tail, 32);
  } else if (count >= 16) {
    char head[16], tail[16];
    std::memcpy(head, from, 16);
    std::memcpy(tail, from + count - 16, 16);
    std::memcpy(to, head, 16);
    std::memcpy(to + count - 16, tail, 16);
  } else if (count >= 8) {
    std::uint64_t head, tail;
    std::memcpy(&head, from, 8);
    std::memcpy(&tail, from + count - 8, 8);
    std::memcpy(to, &head, 8);
    std::memcpy(to + count - 8, &tail, 8);
  } else if (count >= 4) {
    std::uint32_t head, tail;
    std::memcpy(&head, from, 4);
    std::memcpy(&tail, from + count - 4, 4);
    std::memcpy(to, &head, 4);
    std::memcpy(to + count - 4, &tail, 4);
  } else if (count > 0) {
    to[0] = from[0];
    to[count / 2] = from[count / 2];
    to[count - 1] = from[count - 1];
  }
}

void appendAcrossBlocks(byteBlocks& b, const char* data, std::size_t count);

inline void append(byteBlocks& b, const char* data, std::size_t count) {
  if (static_cast<std::size_t>(b.limit - b.cursor) >= count) {  // the common case: one compare
    copyBytes(b.cursor, data, count);
    grow(b, count);
    return;
  }
  appendAcrossBlocks(b, data, count);
}

inline void append(byteBlocks& b, std::string_view text) { append(b, text.data(), text.size()); }

inline void append(byteBlocks& b, char c) { append(b, &c, 1); }

// Appends the held bytes [from, to) of another list.
void appendRange(byteBlocks& b, const byteBlocks& source, std::size_t from, std::size_t to);

// Copies the held bytes [from, from + count) to dest, and count bytes from
// src over the held bytes from `at` on (which must be held already).
void copyOut(const byteBlocks& b, std::size_t from, std::size_t count, char* dest);
void copyIn(byteBlocks& b, std::size_t at, const char* src, std::size_t count);

// Drops the held bytes from `size` on; the blocks stay for reuse.
void truncate(byteBlocks& b, std::size_t size);

// Drops every block but the first `count`, and the bytes they held.
void keepBlocks(byteBlocks& b, std::size_t count);

// The held bytes, one view per block, valid while they stay held.
void heldPieces(const byteBlocks& b, std::vector<std::string_view>& pieces);

}  // namespace tarq
