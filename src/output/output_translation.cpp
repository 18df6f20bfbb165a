#include "output/output_translation.h"

namespace tarq {

namespace {

// The text to write for a string: its host path, or itself.
std::string_view translated(outputTranslation& t, std::string_view text) {
  return translateContainerPath(text, t.rule, t.hostPath) ? std::string_view(t.hostPath) : text;
}

// Rewrites the token just read; false when it cannot be written.
bool rewriteToken(outputTranslation& t, jsonToken token) {
  jsonRewriter& rw = t.rewriter;
  switch (token) {
    case jsonToken::beginArray: rewriteOpen(rw, false); return true;
    case jsonToken::beginObject: rewriteOpen(rw, true); return true;
    case jsonToken::endArray:
    case jsonToken::endObject: rewriteClose(rw); return true;
    case jsonToken::name: rewriteName(rw, translated(t, t.reader.text)); return true;
    case jsonToken::string: rewriteString(rw, translated(t, t.reader.text)); return true;
    case jsonToken::number: return rewriteNumber(rw, t.reader.text, t.reader.number);
    case jsonToken::trueLiteral: rewriteLiteral(rw, "true"); return true;
    case jsonToken::falseLiteral: rewriteLiteral(rw, "false"); return true;
    case jsonToken::nullLiteral: rewriteLiteral(rw, "null"); return true;
    default: return true;
  }
}

// Reads and rewrites every token available; false once the output cannot
// be one JSON document.
bool rewriteAvailable(outputTranslation& t) {
  for (;;) {
    const jsonToken token = nextJSONToken(t.reader);
    if (token == jsonToken::needInput || token == jsonToken::end) return true;
    if (token == jsonToken::failed || !rewriteToken(t, token)) return false;
  }
}

// The translated document once the output has ended, or null.
byteBlocks* finishedDocument(outputTranslation& t, byteBlocks& spare) {
  endJSONInput(t.reader);
  if (!rewriteAvailable(t) || nextJSONToken(t.reader) != jsonToken::end) return nullptr;
  return &finishJSONRewriting(t.rewriter, spare);
}

}  // namespace

void startJSONOutputTranslation(outputTranslation& t, const std::vector<pathMapping>& mappings) {
  t.rule = prepareContainerPathRule(mappings);
}

bool translateJSONOutput(outputTranslation& t, std::string_view piece) {
  feedJSON(t.reader, piece);
  return rewriteAvailable(t);
}

const byteBlocks* finishJSONDocument(outputTranslation& t, byteBlocks& spare) { return finishedDocument(t, spare); }

const byteBlocks* finishJSONOutputTranslation(outputTranslation& t, byteBlocks& spare) {
  byteBlocks* document = finishedDocument(t, spare);
  if (document != nullptr) append(*document, '\n');
  return document;
}

// A fresh reader and rewriter that keep the memory of the last ones: a
// stream of JSON lines, or of lines that begin with "[", costs no
// allocation per line.
void restartJSONOutputTranslation(outputTranslation& t) {
  jsonReader reader;
  reader.open = std::move(t.reader.open);
  reader.open.clear();
  reader.buffer = std::move(t.reader.buffer);
  reader.buffer.clear();
  t.reader = std::move(reader);
  jsonRewriter& rw = t.rewriter;
  truncate(rw.out, 0);
  rw.frames.clear();
  rw.records.clear();
  rw.names.clear();
  rw.postponed.clear();
  rw.memberRanges.clear();
}

}  // namespace tarq
