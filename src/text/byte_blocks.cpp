#include "text/byte_blocks.h"

#include <algorithm>
#include <bit>

namespace tarq {

namespace {

constexpr unsigned firstShift = std::countr_zero(byteBlockFirstSize);
constexpr std::size_t doublingBlocks = std::countr_zero(byteBlockMaxSize) - firstShift;
// Where the first block of the largest size begins.
constexpr std::size_t doublingEnd = byteBlockMaxSize - byteBlockFirstSize;

std::size_t blockSize(std::size_t index) {
  return index < doublingBlocks ? byteBlockFirstSize << index : byteBlockMaxSize;
}

std::size_t blockStart(std::size_t index) {
  if (index <= doublingBlocks) return (byteBlockFirstSize << index) - byteBlockFirstSize;
  return doublingEnd + (index - doublingBlocks) * byteBlockMaxSize;
}

// The block an offset falls in, and the offset within it.
struct blockPlace {
  std::size_t index;
  std::size_t inBlock;
};

blockPlace placeOf(std::size_t at) {
  if (at < doublingEnd) {
    const std::size_t index = std::bit_width((at >> firstShift) + 1) - 1;
    return {index, at - blockStart(index)};
  }
  const std::size_t beyond = at - doublingEnd;
  return {doublingBlocks + beyond / byteBlockMaxSize, beyond % byteBlockMaxSize};
}

// Points the cursor at the end of the held bytes, allocating the block it
// falls in (uninitialised, so untouched) when that does not exist yet.
void placeCursor(byteBlocks& b) {
  const blockPlace place = placeOf(b.size);
  while (b.blocks.size() <= place.index) b.blocks.emplace_back(new char[blockSize(b.blocks.size())]);
  char* block = b.blocks[place.index].get();
  b.cursor = block + place.inBlock;
  b.limit = block + blockSize(place.index);
}

// The held bytes from `at` on, up to the end of their block or `end`.
std::span<char> runAt(const byteBlocks& b, std::size_t at, std::size_t end) {
  const blockPlace place = placeOf(at);
  const std::size_t length = std::min(end - at, blockSize(place.index) - place.inBlock);
  return {b.blocks[place.index].get() + place.inBlock, length};
}

}  // namespace

std::span<char> roomAtEnd(byteBlocks& b) {
  if (b.cursor == b.limit) placeCursor(b);
  return {b.cursor, static_cast<std::size_t>(b.limit - b.cursor)};
}

void appendAcrossBlocks(byteBlocks& b, const char* data, std::size_t count) {
  while (count > 0) {
    const std::span<char> room = roomAtEnd(b);
    const std::size_t part = std::min(count, room.size());
    std::memcpy(room.data(), data, part);
    grow(b, part);
    data += part;
    count -= part;
  }
}

void appendRange(byteBlocks& b, const byteBlocks& source, std::size_t from, std::size_t to) {
  while (from < to) {
    const std::span<char> run = runAt(source, from, to);
    append(b, run.data(), run.size());
    from += run.size();
  }
}

void copyOut(const byteBlocks& b, std::size_t from, std::size_t count, char* dest) {
  for (const std::size_t end = from + count; from < end;) {
    const std::span<char> run = runAt(b, from, end);
    std::memcpy(dest, run.data(), run.size());
    from += run.size();
    dest += run.size();
  }
}

void copyIn(byteBlocks& b, std::size_t at, const char* src, std::size_t count) {
  for (const std::size_t end = at + count; at < end;) {
    const std::span<char> run = runAt(b, at, end);
    std::memcpy(run.data(), src, run.size());
    at += run.size();
    src += run.size();
  }
}

void truncate(byteBlocks& b, std::size_t size) {
  b.size = size;
  b.cursor = b.limit = nullptr;  // placed again when the next byte comes
}

void keepBlocks(byteBlocks& b, std::size_t count) {
  if (b.blocks.size() > count) b.blocks.resize(count);
  truncate(b, std::min(b.size, blockStart(count)));
}

void heldPieces(const byteBlocks& b, std::vector<std::string_view>& pieces) {
  for (std::size_t at = 0; at < b.size;) {
    const std::span<char> run = runAt(b, at, b.size);
    pieces.emplace_back(run.data(), run.size());
    at += run.size();
  }
}

}  // namespace tarq
