#pragma once
// Relaying docker.exe's standard output as it arrives. Output is held back
// only while everything read so far can still be the start of exactly one
// JSON document, which is then translated as it comes in and written once
// the output has ended. From the moment it cannot, everything held is
// written unchanged, and every later piece as soon as it is read.
//
//   outputRelay relay;
//   startOutputRelay(relay, mappings);
//   loop: read into readSpace(relay); write each of acceptOutput(relay, count)
//   at the end: write each of finishOutput(relay)
//
// The pieces handed out are valid until the next call.
#include <cstddef>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "output/output_translation.h"
#include "paths/path_mapping.h"
#include "text/byte_blocks.h"

namespace tarq {

struct outputRelay {
  byteBlocks held;  // everything read, while it can still be one JSON document
  outputTranslation translation;
  bool streaming = false;  // it cannot: pieces are written as they are read
  std::unique_ptr<char[]> streamBuffer;  // where they are read into then
  std::size_t streamBufferSize = 0;
  std::vector<std::string_view> toWrite;
};

// The most read at once: the largest block, and the largest the buffer
// that streaming reuses grows to.
inline constexpr std::size_t outputReadSize = byteBlockMaxSize;

// The mapping list must outlive the relay.
void startOutputRelay(outputRelay& relay, const std::vector<pathMapping>& mappings);

// Where the next bytes are to be read into.
std::span<char> readSpace(outputRelay& relay);

// count bytes have been read into readSpace: what to write now.
std::span<const std::string_view> acceptOutput(outputRelay& relay, std::size_t count);

// The output has ended: what is still to be written. The translated
// document and its line feed, or the held bytes unchanged.
std::span<const std::string_view> finishOutput(outputRelay& relay);

}  // namespace tarq
