#include "output/output_translation.h"

namespace tarq {

namespace {

// The text to write for a name or a string: its host path, or itself.
std::string_view translated(outputTranslation& t, std::string_view text) {
  return translateContainerPath(text, t.rule, t.hostPath) ? std::string_view(t.hostPath) : text;
}

// Reads and rewrites every token available; false once the output cannot
// be one JSON document.
bool rewriteAvailable(outputTranslation& t) {
  for (;;) {
    const jsonToken token = rewriteUpToText(t.rewriter, t.reader);
    if (token != jsonToken::name && token != jsonToken::string) return token != jsonToken::failed;
    rewriteText(t.rewriter, token, translated(t, t.reader.text));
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

// A stream of JSON lines, or of lines that begin with "[", costs no
// allocation per line.
void restartJSONOutputTranslation(outputTranslation& t) {
  restartJSON(t.reader);
  restartJSONRewriting(t.rewriter);
}

}  // namespace tarq
