#include "output/output_relay.h"

namespace tarq {

void startOutputRelay(outputRelay& relay, const std::vector<pathMapping>& mappings, outputRule rule) {
  relay.rule = rule;
  if (rule != outputRule::text) startJSONOutputTranslation(relay.translation, mappings);
  if (rule != outputRule::document) startTextTranslation(relay.text, mappings);
  relay.streaming = rule == outputRule::text;
}

std::span<char> readSpace(outputRelay& relay) {
  if (!relay.streaming) return roomAtEnd(relay.held);
  relay.held = {};  // written by now
  // A read that filled the buffer asks for a larger one, up to the largest
  // read: a fast writer gets large reads, a slow one costs little memory.
  const bool filled = relay.lastRead == relay.streamBufferSize;
  if (relay.streamBuffer == nullptr || (filled && relay.streamBufferSize < outputReadSize)) {
    relay.streamBufferSize = relay.streamBuffer == nullptr ? byteBlockFirstSize : relay.streamBufferSize * 2;
    relay.streamBuffer.reset(new char[relay.streamBufferSize]);
  }
  return {relay.streamBuffer.get(), relay.streamBufferSize};
}

namespace {

// Hands out bytes that cannot be one JSON document: unchanged, or by the
// text rule. Views of them are handed out, so they must stay in place
// until written.
void passOn(outputRelay& relay, std::string_view bytes) {
  if (bytes.empty()) return;
  if (relay.rule == outputRule::document) {
    relay.toWrite.push_back(bytes);
  } else {
    translateText(relay.text, bytes, relay.toWrite);
  }
}

// Everything held so far is written, and from now on every piece as it
// comes, through one buffer: memory stays at that buffer however long the
// output runs.
void startStreaming(outputRelay& relay) {
  relay.streaming = true;
  relay.translation = {};
  std::vector<std::string_view> held;
  heldPieces(relay.held, held);
  for (std::string_view piece : held) passOn(relay, piece);
}

// What was handed out last has been written.
void startWriting(outputRelay& relay) {
  relay.toWrite.clear();
  if (relay.rule != outputRule::document) textWritten(relay.text);
}

}  // namespace

std::span<const std::string_view> acceptOutput(outputRelay& relay, std::size_t count) {
  if (relay.streaming) {
    startWriting(relay);
    relay.lastRead = count;
    passOn(relay, std::string_view(relay.streamBuffer.get(), count));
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
  startWriting(relay);
  if (!relay.streaming && relay.held.size > 0) {
    if (const byteBlocks* document = finishJSONOutputTranslation(relay.translation, relay.held)) {
      heldPieces(*document, relay.toWrite);
      return relay.toWrite;
    }
    startStreaming(relay);
  }
  if (relay.streaming && relay.rule != outputRule::document) finishTextTranslation(relay.text, relay.toWrite);
  return relay.toWrite;
}

bool heldAsDocument(const outputRelay& relay) { return !relay.streaming && relay.held.size > 0; }

}  // namespace tarq
