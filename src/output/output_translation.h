#pragma once
// Output translation: container paths in the tool's JSON output become the
// host paths they stand for. The output is read and written again in
// compact form piece by piece, as it arrives; what is not exactly one JSON
// document is left to pass unchanged.
#include <string>
#include <string_view>
#include <vector>

#include "json/json_reader.h"
#include "json/json_rewriter.h"
#include "paths/container_path.h"
#include "text/byte_blocks.h"

namespace tarq {

struct outputTranslation {
  containerPathRule rule;
  jsonReader reader;
  jsonRewriter rewriter;
  std::string hostPath;
};

// Before the first piece; the mapping list must outlive the translation.
void startJSONOutputTranslation(outputTranslation& t, const std::vector<pathMapping>& mappings);

// Reads and rewrites the next piece of the output (its bytes must stay in
// place until the next call). False once the output can no longer be one
// JSON document: then nothing more is to be done with it.
bool translateJSONOutput(outputTranslation& t, std::string_view piece);

// At the end of the output: the translated document followed by a line
// feed, or null when the output is not one JSON document (it then passes
// unchanged). The document is in the translation's own memory or, when a
// final copy is needed, in `spare`, whose bytes are dropped.
const byteBlocks* finishJSONOutputTranslation(outputTranslation& t, byteBlocks& spare);

// The same without the line feed: a document that is one line of the
// output (JSON Lines) keeps that line's own ending.
const byteBlocks* finishJSONDocument(outputTranslation& t, byteBlocks& spare);

// Ready for the next document, with the same mapping list.
void restartJSONOutputTranslation(outputTranslation& t);

}  // namespace tarq
