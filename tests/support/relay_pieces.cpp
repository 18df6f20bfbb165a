/*
 * Runs the relay loop with one in-memory object as both source and sink, so that each write lands
 * with the piece being read. Reading opens the entry that writing appends to, so an entry must
 * exist before the first write.
 */
#include "relay_pieces.h"

#include <algorithm>

namespace tarq {

pieceRead readOutputPiece(piecesInMemory& streams, std::span<char> space) {
  if (streams.piece == streams.pieces.size()) return {0, true, {}};
  // Only a piece's first read opens an entry: 10 bytes read into a space of 4 take three reads but
  // share one. An empty piece still gets its own.
  if (streams.at == 0) streams.written.emplace_back();
  const std::string_view piece = streams.pieces[streams.piece];
  const std::size_t count = std::min(piece.size() - streams.at, space.size());
  std::copy_n(piece.data() + streams.at, count, space.data());
  streams.at += count;
  if (streams.at == piece.size()) {
    ++streams.piece;
    streams.at = 0;
  }
  return {count, false, {}};
}

void writeOutput(piecesInMemory& streams, std::span<const std::string_view> pieces) {
  for (std::string_view piece : pieces) streams.written.back().append(piece);
}

namespace {

// The whole relay over the pieces, what finishOutput gives included.
piecesInMemory relayToFinish(outputRelay& relay, const std::vector<std::string>& pieces,
                             const std::vector<pathMapping>& mappings, outputRule rule) {
  piecesInMemory streams;
  // A reference, since the views must point into the caller's strings, not a loop copy.
  for (const std::string& piece : pieces) streams.pieces.push_back(piece);
  startOutputRelay(relay, mappings, rule);
  relayToEnd(relay, streams, streams);
  streams.written.emplace_back();
  writeOutput(streams, finishOutput(relay));
  return streams;
}

}  // namespace

std::vector<std::string> relayPieces(const std::vector<std::string>& pieces, const std::vector<pathMapping>& mappings,
                                     outputRule rule) {
  outputRelay relay;
  return relayToFinish(relay, pieces, mappings, rule).written;
}

bool relayedAsDocument(const std::vector<std::string>& pieces, const std::vector<pathMapping>& mappings,
                       outputRule rule) {
  outputRelay relay;
  relayToFinish(relay, pieces, mappings, rule);
  return heldAsDocument(relay);
}

std::string relayedInPieces(std::string_view captured, const std::vector<pathMapping>& mappings, const cuts& sizes,
                            outputRule rule) {
  std::vector<std::string> pieces;
  std::size_t at = 0;
  for (std::size_t size : sizes) {
    // Bytes beyond the sum of the sizes are not relayed, and a start past the text's end makes
    // substr throw.
    pieces.emplace_back(captured.substr(at, size));
    at += size;
  }
  std::string all;
  for (const std::string& written : relayPieces(pieces, mappings, rule)) all += written;
  return all;
}

}  // namespace tarq
