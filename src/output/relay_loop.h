#pragma once
// The one loop of the output path: read a piece straight into the relay's
// memory, hand it to the relay, write at once what the relay gives back,
// until the stream ends. The proxy runs it on its reading thread over
// docker.exe's pipe, translate_filter over standard input, the tests over
// text in memory; each brings its own source and sink:
//
//   pieceRead readOutputPiece(Source&, std::span<char> space);
//   void writeOutput(Sink&, std::span<const std::string_view> pieces);
//
// What the relay still holds at the end (finishOutput) is the caller's to
// write.
#include <span>
#include <string>
#include <string_view>

#include "output/output_relay.h"

namespace tarq {

struct pieceRead {
  std::size_t count = 0;  // bytes read into the space; 0 is no end
  bool ended = false;     // the stream has ended: nothing was read
  std::string error;      // why it ended, when not at its end
};

// Returns the read error's text, empty when the stream was read to its end.
template <typename Source, typename Sink>
std::string relayToEnd(outputRelay& relay, Source& source, Sink& sink) {
  for (;;) {
    pieceRead read = readOutputPiece(source, readSpace(relay));
    if (read.ended) return std::move(read.error);
    writeOutput(sink, acceptOutput(relay, read.count));
  }
}

}  // namespace tarq
