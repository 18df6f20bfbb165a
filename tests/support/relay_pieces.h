#pragma once
// The tool's output relayed as the proxy relays it, arriving in pieces: the
// relay loop run over text in memory.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cuts.h"
#include "output/relay_loop.h"
#include "paths/path_mapping.h"

namespace tarq {

// Source and sink of the relay loop in memory: each piece arrives as one
// read (or several, where it is larger than the relay's space), and what is
// written is kept apart for each piece.
struct piecesInMemory {
  std::vector<std::string_view> pieces;
  std::size_t piece = 0;  // the one being read
  std::size_t at = 0;     // in it
  std::vector<std::string> written;  // while each piece was read
};

pieceRead readOutputPiece(piecesInMemory& streams, std::span<char> space);
void writeOutput(piecesInMemory& streams, std::span<const std::string_view> pieces);

// What was written while each piece was read, then what was written at the end.
std::vector<std::string> relayPieces(const std::vector<std::string>& pieces, const std::vector<pathMapping>& mappings,
                                     outputRule rule = outputRule::document);

// Whether the relay held the output to its end and translated it as one
// JSON document (heldAsDocument).
bool relayedAsDocument(const std::vector<std::string>& pieces, const std::vector<pathMapping>& mappings,
                       outputRule rule = outputRule::document);

// All that was written, the output arriving in pieces of the given sizes.
std::string relayedInPieces(std::string_view captured, const std::vector<pathMapping>& mappings, const cuts& sizes,
                            outputRule rule = outputRule::document);

}  // namespace tarq
