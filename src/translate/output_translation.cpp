#include "translate/output_translation.h"

#include <algorithm>

#include "translate/windows_path.h"

namespace tarq {

namespace {

// True when rest ("" or "/" and elements) has no empty, "." or ".." element
// and no trailing separator, so cleaning would leave it as it is.
bool restIsPlain(std::string_view rest) {
  std::size_t i = 0;
  while (i < rest.size()) {
    ++i;  // the separator
    const std::size_t start = i;
    while (i < rest.size() && !isPathSeparator(rest[i])) ++i;
    const std::string_view element = rest.substr(start, i - start);
    if (element.empty() || element == "." || element == "..") return false;
  }
  return true;
}

void appendWithBackslashes(std::string& out, std::string_view text) {
  const std::size_t start = out.size();
  out.append(text);
  std::replace(out.begin() + static_cast<std::ptrdiff_t>(start), out.end(), '/', '\\');
}

// Appends rest with one separator between. Empty elements at the start of
// rest mean nothing, but behind a host that ends in a separator (a rooted
// root, a lone "\") they would read as the start of a share name.
void joinRest(std::string& hostPath, std::string_view rest) {
  std::size_t skip = 0;
  while (skip < rest.size() && isPathSeparator(rest[skip])) ++skip;
  if (skip == 0) return;  // rest is empty
  if (!hostPath.empty() && !isPathSeparator(hostPath.back())) hostPath.push_back('\\');
  appendWithBackslashes(hostPath, rest.substr(skip));
}

}  // namespace

containerPathRule prepareContainerPathRule(const std::vector<pathMapping>& mappings) {
  containerPathRule rule{&mappings, {}};
  for (const pathMapping& m : mappings) rule.hostIsClean.push_back(isAbsolutePath(m.host) && cleanPath(m.host) == m.host);
  return rule;
}

bool translateContainerPath(std::string_view text, const containerPathRule& rule, std::string& hostPath) {
  if (text.empty() || text[0] != '/') return false;  // every container path is absolute
  const std::vector<pathMapping>& mappings = *rule.mappings;
  for (std::size_t i = 0; i < mappings.size(); ++i) {
    const pathMapping& mapping = mappings[i];
    const std::string_view container = mapping.container;
    if (!text.starts_with(container)) continue;
    const std::string_view rest = text.substr(container.size());
    if (!rest.empty() && rest[0] != '/') continue;
    hostPath.assign(mapping.host);
    if (rule.hostIsClean[i] && restIsPlain(rest)) {
      if (!rest.empty() && hostPath.back() == '\\') hostPath.pop_back();
      appendWithBackslashes(hostPath, rest);
    } else {
      joinRest(hostPath, rest);
      hostPath = cleanPath(hostPath);
    }
    return true;
  }
  return false;
}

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

}  // namespace

void startJSONOutputTranslation(outputTranslation& t, const std::vector<pathMapping>& mappings) {
  t.rule = prepareContainerPathRule(mappings);
}

bool translateJSONOutput(outputTranslation& t, std::string_view piece) {
  feedJSON(t.reader, piece);
  return rewriteAvailable(t);
}

const byteBlocks* finishJSONOutputTranslation(outputTranslation& t, byteBlocks& spare) {
  endJSONInput(t.reader);
  if (!rewriteAvailable(t) || nextJSONToken(t.reader) != jsonToken::end) return nullptr;
  byteBlocks& document = finishJSONRewriting(t.rewriter, spare);
  append(document, '\n');
  return &document;
}

}  // namespace tarq
