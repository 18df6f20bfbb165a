#pragma once
// Relaying one of docker.exe's streams as it arrives. By the document rule
// (standard output, as always), output is held back only while everything
// read so far can still be the start of exactly one JSON document, which is
// then translated as it comes in and written once the output has ended.
// From the moment it cannot, everything held is written unchanged, and
// every later piece as soon as it is read. With translateText, what cannot
// be one document goes through the text rule instead, starting with what
// was held; standard error goes through the text rule from the start.
//
//   outputRelay relay;
//   startOutputRelay(relay, mappings, rule);
//   loop: read into readSpace(relay); write each of acceptOutput(relay, count)
//   at the end: write each of finishOutput(relay)
//
// The pieces handed out are valid until the next call.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "output/output_translation.h"
#include "output/text_translation.h"
#include "paths/path_mapping.h"
#include "text/byte_blocks.h"

namespace tarq {

enum class outputRule : std::uint8_t {
  document,        // one JSON document translated; anything else unchanged
  documentOrText,  // one JSON document translated; anything else by the text rule
  text,            // the text rule
};

struct outputRelay {
  outputRule rule = outputRule::document;
  byteBlocks held;  // everything read, while it can still be one JSON document
  outputTranslation translation;
  textTranslation text;
  bool streaming = false;  // it cannot: pieces are written as they are read
  std::unique_ptr<char[]> streamBuffer;  // where they are read into then
  std::size_t streamBufferSize = 0;
  std::size_t lastRead = 0;  // into it
  std::vector<std::string_view> toWrite;
};

// The most read at once: the largest block, and the largest the buffer
// that streaming reuses grows to.
inline constexpr std::size_t outputReadSize = byteBlockMaxSize;

// The mapping list must outlive the relay.
void startOutputRelay(outputRelay& relay, const std::vector<pathMapping>& mappings,
                      outputRule rule = outputRule::document);

// Where the next bytes are to be read into.
std::span<char> readSpace(outputRelay& relay);

// count bytes have been read into readSpace: what to write now.
std::span<const std::string_view> acceptOutput(outputRelay& relay, std::size_t count);

// The output has ended: what is still to be written. The translated
// document and its line feed, or the held bytes unchanged or by the text
// rule.
std::span<const std::string_view> finishOutput(outputRelay& relay);

// After finishOutput: whether the output was one JSON document, held to its
// end and translated, rather than streamed.
bool heldAsDocument(const outputRelay& relay);

}  // namespace tarq
