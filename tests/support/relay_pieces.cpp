#include "relay_pieces.h"

#include <algorithm>

#include "launcher/output_relay.h"

namespace tarq {

std::string relayedInPieces(std::string_view captured, const std::vector<pathMapping>& mappings, const cuts& sizes) {
  outputRelay relay;
  startOutputRelay(relay, mappings);
  std::string written;
  std::size_t at = 0;
  for (std::size_t size : sizes) {
    for (std::size_t left = size; left > 0;) {
      const std::span<char> space = readSpace(relay);
      const std::size_t count = std::min(left, space.size());
      std::copy_n(captured.data() + at, count, space.data());
      for (std::string_view piece : acceptOutput(relay, count)) written.append(piece);
      at += count;
      left -= count;
    }
  }
  for (std::string_view piece : finishOutput(relay)) written.append(piece);
  return written;
}

}  // namespace tarq
