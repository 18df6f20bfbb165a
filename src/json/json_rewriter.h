#pragma once
// Writing a JSON document again in compact form as its tokens are read,
// without building a tree: the rewriter takes the tokens from the reader and
// writes each at once; for every name and string it hands back to the
// caller, which says what text to write in its place.
//
//   jsonToken t;
//   while ((t = rewriteUpToText(rw, r)) == jsonToken::name || t == jsonToken::string)
//     rewriteText(rw, t, textFor(r.text));
//   // now t is needInput (feed the next piece), end (finishJSONRewriting) or failed
//
// Members are written in text order; when an object closes, its members
// are put in writing order (sorted, the last of equal names kept). A small
// object is reordered at once, in place, unless that would move the bytes
// inside it too often (nested objects each reordered) or it holds a
// postponed object; otherwise only its order is noted, and the compact form
// is put together in that order by one copy at the end.
#include <memory>
#include <string_view>

#include "json/json_reader.h"
#include "text/byte_blocks.h"

namespace tarq {

// What has been written, and the bookkeeping of open and postponed
// objects: private to the rewriter.
struct jsonRewriterState;
struct jsonRewriterStateDeleter {
  void operator()(jsonRewriterState* state) const;
};
std::unique_ptr<jsonRewriterState, jsonRewriterStateDeleter> newJSONRewriterState();

struct jsonRewriter {
  std::unique_ptr<jsonRewriterState, jsonRewriterStateDeleter> state = newJSONRewriterState();
};

// Reads the tokens available from the reader and writes each, up to one
// whose text the caller chooses: a name or a string. Returns that token
// (its decoded text in reader.text), to be written by rewriteText; or
// needInput or end once every token available is written; or failed when
// the text is not one JSON value, or holds a number that cannot be written
// (not finite; reader.error then says nothing).
jsonToken rewriteUpToText(jsonRewriter& rw, jsonReader& reader);

// Writes the name or string that rewriteUpToText handed back, as text.
void rewriteText(jsonRewriter& rw, jsonToken nameOrString, std::string_view text);

// The compact form, once the whole document has been rewritten: the output
// itself, or, when objects were postponed, its copy in writing order, made
// into `spare` (whose bytes are dropped; its blocks are reused).
byteBlocks& finishJSONRewriting(jsonRewriter& rw, byteBlocks& spare);

// Ready to rewrite a new document, keeping the memory the last one took.
void restartJSONRewriting(jsonRewriter& rw);

}  // namespace tarq
