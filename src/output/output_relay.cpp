#include "output/output_relay.h"

namespace tarq {

void startOutputRelay(outputRelay& relay, const std::vector<pathMapping>& mappings) {
  startJSONOutputTranslation(relay.translation, mappings);
}

std::span<char> readSpace(outputRelay& relay) {
  if (!relay.streaming) return roomAtEnd(relay.held);
  relay.held = {};  // written by now
  // A read that filled the buffer asks for a larger one, up to the largest
  // read: a fast writer gets large reads, a slow one costs little memory.
  const bool filled = !relay.toWrite.empty() && relay.toWrite.back().size() == relay.streamBufferSize;
  if (relay.streamBuffer == nullptr || (filled && relay.streamBufferSize < outputReadSize)) {
    relay.streamBufferSize = relay.streamBuffer == nullptr ? byteBlockFirstSize : relay.streamBufferSize * 2;
    relay.streamBuffer.reset(new char[relay.streamBufferSize]);
  }
  return {relay.streamBuffer.get(), relay.streamBufferSize};
}

namespace {

// Everything held so far is written, and from now on every piece as it
// comes, through one buffer: memory stays at that buffer however long the
// output runs.
void startStreaming(outputRelay& relay) {
  relay.streaming = true;
  relay.translation = {};
  heldPieces(relay.held, relay.toWrite);
}

}  // namespace

std::span<const std::string_view> acceptOutput(outputRelay& relay, std::size_t count) {
  if (relay.streaming) {
    relay.toWrite.clear();
    if (count > 0) relay.toWrite.emplace_back(relay.streamBuffer.get(), count);
    return relay.toWrite;
  }
  relay.toWrite.clear();
  if (count == 0) return {};
  const std::string_view piece(roomAtEnd(relay.held).data(), count);
  grow(relay.held, count);
  if (!translateJSONOutput(relay.translation, piece)) startStreaming(relay);
  return relay.toWrite;
}

std::span<const std::string_view> finishOutput(outputRelay& relay) {
  relay.toWrite.clear();
  if (relay.streaming || relay.held.size == 0) return {};
  if (const byteBlocks* document = finishJSONOutputTranslation(relay.translation, relay.held)) {
    heldPieces(*document, relay.toWrite);
  } else {
    heldPieces(relay.held, relay.toWrite);
  }
  return relay.toWrite;
}

}  // namespace tarq
