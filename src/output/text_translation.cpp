// The text rule over a stream that arrives in pieces: one scan that stops
// only at the bytes that matter (a slash, a line end, NUL, escape), a carry
// of what the last piece left open, and output handed out as views of the
// piece wherever long runs pass unchanged.
#include "output/text_translation.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "json/json_output.h"
#include "json/json_reader.h"
#include "json/json_string_bytes.h"
#include "output/escape_sequence.h"
#include "output/path_bounds.h"
#include "paths/container_path.h"
#include "text/byte_blocks.h"
#include "text/word_scan.h"

namespace tarq {

namespace {

// Line ends, NUL and escape are all control characters: one test finds
// them, and the byte loop passes over the other control characters.
bool wordHasNotableByte(std::uint64_t word) { return (anyByteEqual(word, '/') | anyControlByte(word)) != 0; }

// The next byte from `at` on that the scan must look at: a slash, a line
// end, NUL or escape; the end when there is none.
std::size_t nextNotable(std::string_view c, std::size_t at) {
  while (at + 8 <= c.size() && !wordHasNotableByte(loadWord(c.data() + at))) at += 8;
  for (; at < c.size(); ++at) {
    const char b = c[at];
    if (b == '/' || b == '\n' || b == '\r' || b == '\0' || b == static_cast<char>(escapeByte)) return at;
  }
  return at;
}

std::size_t lineEnd(std::string_view c, std::size_t at) {
  while (at < c.size() && c[at] != '\n' && c[at] != '\r' && c[at] != '\0') ++at;
  return at;
}

// What the last piece left open.
enum class openPart : std::uint8_t {
  none,
  path,      // a path whose end has not come, in `held` from its first "/"
  longPath,  // a would-be path too long to be one: it passes up to its end
  line,      // a line that begins with "{" or "[", in `held` and read as JSON
};

// How a path that begins at a "/" is read.
enum class pathKind : std::uint8_t {
  plain,
  quoted,   // right after a quote
  fileURI,  // right after "file:"
};

// Runs of a piece at least this long are handed out as views of it; shorter
// ones are copied along with what surrounds them, so that a piece costs a
// few writes however many paths it names.
constexpr std::size_t viewedRun = 64 * 1024;

// Copies go to the largest blocks only, which the doubling blocks before
// them would otherwise cut into more writes. Those stay untouched, and a
// block's pages are touched only as far as copies reach.
constexpr std::size_t firstLargestBlockAt = byteBlockMaxSize - byteBlockFirstSize;

// Where the text rule, over a whole text, changed what: the bytes
// [inputAt, inputAt + inputLength) of the input became [outputAt,
// outputAt + outputLength) of the output.
struct textReplacement {
  std::size_t inputAt, inputLength, outputAt, outputLength;
};

// A string of the open line that may hold a container path: where its
// quotation marks stand in the line.
struct lineString {
  std::size_t begin, end;
};

}  // namespace

struct textTranslationState {
  containerPathRule rule;
  bool passing = false;      // a NUL has come: the rest passes unchanged
  bool ending = false;       // the stream has ended: what is open is read as it stands
  bool pathMayBegin = true;  // at the next byte: the last one ended a word, or there was none
  bool lineStart = true;     // the next byte begins a line
  char quoteBefore = 0;      // the quote right before the next byte, if any
  std::uint8_t schemeSeen = 0;  // the bytes of "file:" that end the text so far, begun where a word may
  escapeStep escape = escapeStep::none;
  openPart open = openPart::none;
  pathKind openKind = pathKind::plain;  // of the open path
  char openQuote = 0;
  std::string held;    // the open path, or the open line
  std::string again;   // held bytes being read again as text
  jsonReader line;     // the open line, read as JSON
  std::vector<lineString> lineStrings;
  std::string hostPath;

  // What to write, for the piece being read.
  std::vector<std::string_view>* toWrite = nullptr;
  byteBlocks copies;  // host paths, records and copied runs
  const char* copyStart = nullptr;  // copies not yet handed out
  std::size_t copySize = 0;

  // Where the rule changed what, kept only for the text of a record's
  // string (which is written back with its own escapes).
  std::vector<textReplacement>* replacements = nullptr;
  bool noteEachSeparator = false;  // the string has escapes, which its rest keeps
  std::uint64_t outputCount = 0;  // bytes handed out so far
  std::int64_t lengthChange = 0;  // how much longer the output is than the input so far

  // The text of one of the open line's strings, and the rule over it.
  std::unique_ptr<textTranslation> inner;
  std::string stringText, translatedString, escaped;
  std::vector<std::uint32_t> rawAt;
  std::vector<textReplacement> stringReplacements;
  std::vector<std::string_view> innerPieces;
};

textTranslation::textTranslation() = default;
textTranslation::textTranslation(textTranslation&&) noexcept = default;
textTranslation& textTranslation::operator=(textTranslation&&) noexcept = default;
textTranslation::~textTranslation() = default;

namespace {

using state = textTranslationState;

void handOutCopies(state& s) {
  if (s.copySize == 0) return;
  s.toWrite->emplace_back(s.copyStart, s.copySize);
  s.copySize = 0;
}

void copyOutput(state& s, std::string_view bytes) {
  s.outputCount += bytes.size();
  while (!bytes.empty()) {
    const std::span<char> room = roomAtEnd(s.copies);
    if (s.copySize > 0 && room.data() != s.copyStart + s.copySize) handOutCopies(s);  // a new block
    if (s.copySize == 0) s.copyStart = room.data();
    const std::size_t part = std::min(room.size(), bytes.size());
    copyBytes(room.data(), bytes.data(), part);
    grow(s.copies, part);
    s.copySize += part;
    bytes.remove_prefix(part);
  }
}

// Bytes that pass unchanged: a view of them when they stay in place until
// written and are many, else a copy.
void output(state& s, std::string_view bytes, bool inPlace) {
  if (bytes.empty()) return;
  if (inPlace && bytes.size() >= viewedRun) {
    handOutCopies(s);
    s.toWrite->push_back(bytes);
    s.outputCount += bytes.size();
    return;
  }
  copyOutput(s, bytes);
}

// inputLength bytes of the input are replaced by what is written next.
void outputReplacement(state& s, std::size_t inputLength, std::string_view replacement) {
  if (s.replacements != nullptr) {
    const auto inputAt = static_cast<std::size_t>(static_cast<std::int64_t>(s.outputCount) - s.lengthChange);
    s.replacements->push_back({inputAt, inputLength, static_cast<std::size_t>(s.outputCount), replacement.size()});
    s.lengthChange += static_cast<std::int64_t>(replacement.size()) - static_cast<std::int64_t>(inputLength);
  }
  copyOutput(s, replacement);
}

void scan(state& s, std::string_view c, bool inPlace);

// The held bytes, moved aside to be read again as text (which may hold
// bytes anew).
std::string_view takeHeld(state& s) {
  std::swap(s.held, s.again);
  s.held.clear();
  s.open = openPart::none;
  return s.again;
}

// What the text before the next byte says, when it is not read by the scan.
void setContext(state& s, bool pathMayBegin, char quoteBefore = 0, std::uint8_t schemeSeen = 0) {
  s.pathMayBegin = pathMayBegin;
  s.quoteBefore = quoteBefore;
  s.schemeSeen = schemeSeen;
}

// --- paths -------------------------------------------------------------------

// What an open path of the kind may hold before it is read as it stands.
std::size_t heldLimit(pathKind kind) {
  switch (kind) {
    case pathKind::plain: return longestOpenPath;
    case pathKind::quoted: return longestPath;
    case pathKind::fileURI: break;
  }
  return 2 + longestHostName + longestOpenPath;
}

// Whether an open path may still be one of its kind, or (quoted) one of
// the plain rule.
bool mayStillBePath(pathKind kind, std::string_view open, const std::vector<pathMapping>& mappings) {
  if (kind != pathKind::fileURI) return mayBeContainerPath(open, mappings);
  const std::size_t start = uriPathStart(open);
  return start == std::string_view::npos || mayBeContainerPath(open.substr(start), mappings);
}

// The bytes before c[j], from run on, are handed out, then the host form of
// the inputLength bytes from c[j] on, in hostPath. Returns where the scan
// goes on.
std::size_t replaceAt(state& s, std::string_view c, std::size_t j, std::size_t inputLength, textHostForm form,
                      std::size_t& run, bool inPlace) {
  output(s, c.substr(run, j - run), inPlace);
  run = j + inputLength;
  const std::string_view host = s.hostPath;
  if (!s.noteEachSeparator) {
    outputReplacement(s, inputLength, host);
    return run;
  }
  // In the text of a string with escapes, what stands for the mount point
  // and each separator of the rest are noted apart, so that the rest is
  // written back in the string with the escapes the tool wrote.
  const std::size_t restAt = run - form.restLength, hostRestAt = host.size() - form.restLength;
  outputReplacement(s, restAt - j, host.substr(0, hostRestAt));
  for (std::size_t k = 0; k < form.restLength;) {
    std::size_t same = k;
    while (same < form.restLength && c[restAt + same] == host[hostRestAt + same]) ++same;
    copyOutput(s, host.substr(hostRestAt + k, same - k));
    if (same < form.restLength) outputReplacement(s, 1, host.substr(hostRestAt + same, 1));
    k = same + 1;
  }
  return run;
}

// A path that may go on in the next piece begins at c[j]: it is held, or
// passes when it is already too long, or is none. Its own path (behind a
// URI's host name) begins at c[pathAt]. Returns where the scan goes on.
std::size_t openPath(state& s, std::string_view c, std::size_t j, std::size_t pathAt, std::size_t& run, bool inPlace,
                     pathKind kind, char quote) {
  const std::string_view open = c.substr(j);
  if (!mayStillBePath(kind, open, *s.rule.mappings)) return j + 1;
  output(s, c.substr(run, j - run), inPlace);
  run = c.size();
  if (open.size() - (pathAt - j) > longestOpenPath) {
    output(s, open, inPlace);  // too long: it passes, and no path begins inside it
    s.open = openPart::longPath;
    return c.size();
  }
  s.held.assign(open);
  s.open = openPart::path;
  s.openKind = kind;
  s.openQuote = quote;
  return c.size();
}

// A path whose end has come: the would-be path c[pathAt, end). Returns
// where the scan goes on (run moves past a path that is replaced).
std::size_t readEndedPath(state& s, std::string_view c, std::size_t j, std::size_t pathAt, std::size_t end,
                          std::size_t& run, bool inPlace, pathKind kind) {
  const std::string_view path = withoutFinalDot(c.substr(pathAt, end - pathAt));
  if (path.size() > longestPath) return mayBeContainerPath(path, *s.rule.mappings) ? end : j + 1;
  if (end < c.size() && c[end] == '\0') return j + 1;  // cut off, as in binary output
  const textHostForm form = kind == pathKind::fileURI ? translateContainerPathToFileURI(path, s.rule, s.hostPath)
                                                      : translateContainerPathLiterally(path, s.rule, s.hostPath);
  if (!form.translated) return j + 1;
  return replaceAt(s, c, j, pathAt - j + path.size(), form, run, inPlace);
}

std::size_t readPlainPath(state& s, std::string_view c, std::size_t j, std::size_t& run, bool inPlace) {
  const std::size_t end = pathEnd(c, j + 1);
  if (end == c.size() && !s.ending) return openPath(s, c, j, j, run, inPlace, pathKind::plain, 0);
  return readEndedPath(s, c, j, j, end, run, inPlace, pathKind::plain);
}

// A path right after a quote runs to the same quote. Returns the plain
// rule's reading when it does not.
std::size_t readQuotedPath(state& s, std::string_view c, std::size_t j, std::size_t& run, bool inPlace, char quote) {
  const std::size_t stop = quotedPathStop(c, j + 1, quote, '/');
  if (stop == c.size() && !s.ending && stop - j <= longestPath) {
    if (!mayBeContainerPath(c.substr(j), *s.rule.mappings)) return readPlainPath(s, c, j, run, inPlace);
    return openPath(s, c, j, j, run, inPlace, pathKind::quoted, quote);
  }
  const bool closed = stop < c.size() && c[stop] == quote && stop - j <= longestPath;
  const textHostForm form =
      closed ? translateContainerPathLiterally(c.substr(j, stop - j), s.rule, s.hostPath) : textHostForm{};
  if (!form.translated) return readPlainPath(s, c, j, run, inPlace);
  return replaceAt(s, c, j, stop - j, form, run, inPlace);
}

// A path behind "file:": "//", a host name and the path, or the path at once.
std::size_t readFileURIPath(state& s, std::string_view c, std::size_t j, std::size_t& run, bool inPlace) {
  const std::size_t n = c.size();
  std::size_t pathAt = j;
  if (j + 1 == n && !s.ending) return openPath(s, c, j, j, run, inPlace, pathKind::fileURI, 0);
  if (j + 1 < n && c[j + 1] == '/') {
    std::size_t hostEnd = j + 2;
    while (hostEnd < n && c[hostEnd] != '/' && !endsPathAt(c[hostEnd]) && hostEnd - j - 2 <= longestHostName) ++hostEnd;
    if (hostEnd - j - 2 > longestHostName) return j + 1;
    if (hostEnd == n && !s.ending) return openPath(s, c, j, j, run, inPlace, pathKind::fileURI, 0);
    if (hostEnd == n || c[hostEnd] != '/') return j + 1;  // no path
    pathAt = hostEnd;
  }
  const std::size_t end = pathEnd(c, pathAt + 1);
  if (end == n && !s.ending) return openPath(s, c, j, pathAt, run, inPlace, pathKind::fileURI, 0);
  return readEndedPath(s, c, j, pathAt, end, run, inPlace, pathKind::fileURI);
}

std::size_t readPath(state& s, std::string_view c, std::size_t j, std::size_t& run, bool inPlace, pathKind kind,
                     char quote) {
  switch (kind) {
    case pathKind::quoted: return readQuotedPath(s, c, j, run, inPlace, quote);
    case pathKind::fileURI: return readFileURIPath(s, c, j, run, inPlace);
    case pathKind::plain: break;
  }
  return readPlainPath(s, c, j, run, inPlace);
}

// The held path is read again as text from its first "/", as it began.
void readHeldPathAgain(state& s) {
  const pathKind kind = s.openKind;
  setContext(s, true, kind == pathKind::quoted ? s.openQuote : 0,
             kind == pathKind::fileURI ? static_cast<std::uint8_t>(fileScheme.size()) : 0);
  s.lineStart = false;
  scan(s, takeHeld(s), false);
}

// The first byte from `at` on that decides the open path.
std::size_t openPathStop(const state& s, std::string_view c, std::size_t at) {
  if (s.openKind != pathKind::quoted) return pathEnd(c, at);
  return quotedPathStop(c, at, s.openQuote, s.held.back());
}

// An open path goes on: the bytes up to the one that decides it, that one
// included, are held, and it is then read again as text with them. Returns
// where the scan goes on.
std::size_t continuePath(state& s, std::string_view c, std::size_t at) {
  const std::size_t stop = openPathStop(s, c, at);
  const std::size_t limit = heldLimit(s.openKind) + 1;
  const std::size_t taken = std::min(std::min(stop + 1, c.size()) - at, limit - std::min(limit, s.held.size()));
  s.held.append(c.substr(at, taken));
  at += taken;
  const bool decided = stop < at || s.held.size() > heldLimit(s.openKind);
  if (decided || !mayStillBePath(s.openKind, s.held, *s.rule.mappings)) readHeldPathAgain(s);
  return at;
}

std::size_t continueLongPath(state& s, std::string_view c, std::size_t at, bool inPlace) {
  const std::size_t end = pathEnd(c, at);
  output(s, c.substr(at, end - at), inPlace);
  if (end < c.size()) s.open = openPart::none;
  return end;
}

// --- JSON Lines records -------------------------------------------------------

void restartTranslation(state& s);
void finishTranslation(state& s);

// The text rule over the whole text of a string, with where it changed
// what; the output in translatedString.
void translateStringText(state& s, std::string_view text, bool escaped) {
  if (!s.inner) {
    s.inner = std::make_unique<textTranslation>();
    s.inner->state = std::make_unique<textTranslationState>();
    s.inner->state->rule = s.rule;
  }
  state& inner = *s.inner->state;
  restartTranslation(inner);
  s.stringReplacements.clear();
  inner.replacements = &s.stringReplacements;
  inner.noteEachSeparator = escaped;
  s.innerPieces.clear();
  inner.toWrite = &s.innerPieces;
  scan(inner, text, false);
  finishTranslation(inner);
  s.translatedString.clear();
  for (const std::string_view piece : s.innerPieces) s.translatedString.append(piece);
  // A string's text is short, mostly: its copies stay in the first blocks.
  truncate(inner.copies, 0);
  inner.copySize = 0;
}

// One string of the record, whose bytes between the quotation marks are
// raw at line[from]: its text goes through the text rule, and each part
// that changed replaces the bytes it came from, written with JSON escapes.
// Returns how far the line has been handed out.
std::size_t translateRecordString(state& s, std::string_view line, std::size_t from, std::size_t done) {
  const std::string_view raw = line.substr(from);
  // Without escapes, a string's text is its bytes, each where it stands.
  const bool escaped = raw.find('\\') != std::string_view::npos;
  if (escaped) decodeJSONStringKeepingBytes(raw, s.stringText, s.rawAt);
  translateStringText(s, escaped ? std::string_view(s.stringText) : raw, escaped);
  const auto rawOffset = [&](std::size_t at) { return from + (escaped ? s.rawAt[at] : at); };
  for (const textReplacement& r : s.stringReplacements) {
    const std::size_t rawFrom = rawOffset(r.inputAt), rawTo = rawOffset(r.inputAt + r.inputLength);
    copyOutput(s, line.substr(done, rawFrom - done));
    s.escaped.clear();
    appendJSONStringText(s.escaped, std::string_view(s.translatedString).substr(r.outputAt, r.outputLength));
    outputReplacement(s, rawTo - rawFrom, s.escaped);
    done = rawTo;
  }
  return done;
}

// The held line is one JSON document: it passes as written but for the
// container paths in its strings.
void outputRecord(state& s) {
  const std::string_view line = s.held;
  std::size_t done = 0;
  for (const lineString& string : s.lineStrings) {
    done = translateRecordString(s, line.substr(0, string.end - 1), string.begin + 1, done);
  }
  copyOutput(s, line.substr(done));
}

// Reads the tokens of the line available so far; false once it cannot be
// one JSON document. Strings that may hold a container path are noted.
bool readLine(state& s) {
  for (;;) {
    const jsonToken token = nextJSONToken(s.line);
    if (token == jsonToken::needInput || token == jsonToken::end) return true;
    if (token == jsonToken::failed) return false;
    if ((token == jsonToken::name || token == jsonToken::string) &&
        mayHoldContainerPath(s.line.text, *s.rule.mappings)) {
      s.lineStrings.push_back({static_cast<std::size_t>(s.line.stringBegin), static_cast<std::size_t>(s.line.stringEnd)});
    }
  }
}

bool lineIsOneDocument(state& s) {
  endJSONInput(s.line);
  return readLine(s) && nextJSONToken(s.line) == jsonToken::end;
}

// The open line is no JSON document: it is read again as text, from the
// start of a line, and the scan goes on in the text.
void lineIsText(state& s) {
  s.lineStart = false;
  setContext(s, true);
  scan(s, takeHeld(s), false);
}

void lineIsRecord(state& s) {
  outputRecord(s);
  s.held.clear();
  s.open = openPart::none;
  setContext(s, false);
}

// An open line goes on. Returns where the scan goes on: after the line when
// it was one JSON document, else at the bytes it has not read as text yet.
std::size_t continueLine(state& s, std::string_view c, std::size_t at) {
  const std::size_t end = lineEnd(c, at);
  const std::string_view part = c.substr(at, end - at);
  if (!part.empty()) {
    feedJSON(s.line, part);
    if (!readLine(s)) {
      lineIsText(s);
      return at;
    }
  }
  if (end == c.size()) {
    s.held.append(part);
    return end;
  }
  if (!lineIsOneDocument(s)) {
    lineIsText(s);
    return at;
  }
  s.held.append(part);
  lineIsRecord(s);
  return end;
}

// A line that begins with "{" or "[" may be one JSON document.
void openLine(state& s) {
  s.open = openPart::line;
  s.held.clear();
  s.lineStrings.clear();
  restartJSON(s.line);
}

// --- plain text ----------------------------------------------------------------

// Text with nothing open, from c[from] on.
struct plainScan {
  std::string_view c;
  std::size_t from;
  bool mayBeginAtFrom;
  char quoteAtFrom;
  std::uint8_t schemeAtFrom;
  std::size_t escapeEndAt = std::string_view::npos;  // where the last complete escape sequence ended
  std::size_t textFrom = from;  // where the text after the last escape sequence or path begins

  bool wordBeginsAt(std::size_t p) const {
    return p == escapeEndAt || (p == from ? mayBeginAtFrom : pathMayFollowByte(c[p - 1]));
  }
  char quoteBefore(std::size_t j) const { return j == from ? quoteAtFrom : isQuote(c[j - 1]) ? c[j - 1] : 0; }
  // "file:" right before c[j], begun where a word may begin.
  bool schemeBefore(std::size_t j) const {
    const std::size_t have = j - from;
    if (have > 0 && c[j - 1] != ':') return false;  // most paths follow a blank or a quote
    if (have >= fileScheme.size()) {
      const std::size_t at = j - fileScheme.size();
      return at >= textFrom && continuesFileScheme(c.substr(at, fileScheme.size()), 0) && wordBeginsAt(at);
    }
    return schemeAtFrom + have == fileScheme.size() && continuesFileScheme(c.substr(from, have), schemeAtFrom);
  }
  // How much of "file:" the text ends with, begun where a word may begin.
  std::uint8_t schemeAtEnd() const {
    const std::size_t n = c.size();
    const std::size_t have = n - from;
    for (std::size_t k = std::min(n - textFrom, fileScheme.size()); k > 0; --k) {
      if (continuesFileScheme(c.substr(n - k, k), 0) && wordBeginsAt(n - k)) return static_cast<std::uint8_t>(k);
    }
    if (have < fileScheme.size() && schemeAtFrom > 0 && continuesFileScheme(c.substr(from), schemeAtFrom)) {
      return static_cast<std::uint8_t>(schemeAtFrom + have);
    }
    return 0;
  }
};

pathKind kindAt(const plainScan& p, std::size_t j) {
  if (p.schemeBefore(j)) return pathKind::fileURI;
  return p.quoteBefore(j) != 0 ? pathKind::quoted : pathKind::plain;
}

// What the text after the scan says for the next piece.
void contextAtEnd(state& s, const plainScan& p) {
  const std::string_view c = p.c;
  const std::size_t n = c.size();
  if (s.escape != escapeStep::none) {
    setContext(s, false);
  } else if (p.escapeEndAt == n) {
    setContext(s, true);
  } else if (n > p.from) {
    setContext(s, pathMayFollowByte(c[n - 1]), isQuote(c[n - 1]) ? c[n - 1] : 0, p.schemeAtEnd());
  }
}

// Text with nothing open, from `from` on. Returns the end, or where a line
// opens.
std::size_t scanPlain(state& s, std::string_view c, std::size_t from, bool inPlace) {
  const std::size_t n = c.size();
  plainScan p{c, from, s.pathMayBegin, s.quoteBefore, s.schemeSeen};
  std::size_t at = from, run = from;
  bool complete = false;
  if (s.escape != escapeStep::none) {
    at = readEscapeSequence(s.escape, c, at, complete);
    if (complete) p.escapeEndAt = at;
    p.textFrom = at;
  }
  while (at < n) {
    if (s.lineStart) {
      s.lineStart = false;
      if (c[at] == '{' || c[at] == '[') {
        output(s, c.substr(run, at - run), inPlace);
        openLine(s);
        return at;
      }
    }
    const std::size_t j = nextNotable(c, at);
    if (j == n) break;
    at = j + 1;
    switch (c[j]) {
      case '\n':
      case '\r': s.lineStart = true; break;
      case '\0':
        output(s, c.substr(run, j - run), inPlace);
        s.passing = true;
        output(s, c.substr(j), inPlace);
        return n;
      case '/':
        if (p.wordBeginsAt(j)) at = p.textFrom = readPath(s, c, j, run, inPlace, kindAt(p, j), p.quoteBefore(j));
        break;
      default:  // escape
        s.escape = escapeStep::afterEscape;
        at = readEscapeSequence(s.escape, c, at, complete);
        if (complete) p.escapeEndAt = at;
        p.textFrom = at;
    }
    if (s.open != openPart::none) return n;
  }
  output(s, c.substr(run, n - run), inPlace);
  contextAtEnd(s, p);
  return n;
}

void scan(state& s, std::string_view c, bool inPlace) {
  for (std::size_t at = 0; at < c.size();) {
    if (s.passing) {
      output(s, c.substr(at), inPlace);
      return;
    }
    switch (s.open) {
      case openPart::none: at = scanPlain(s, c, at, inPlace); break;
      case openPart::path: at = continuePath(s, c, at); break;
      case openPart::longPath: at = continueLongPath(s, c, at, inPlace); break;
      case openPart::line: at = continueLine(s, c, at); break;
    }
  }
}

// The text has ended: what is open is read as it stands, which may open a
// shorter path again when read anew.
void closeAll(state& s) {
  s.ending = true;
  while (s.open != openPart::none) {
    switch (s.open) {
      case openPart::path: readHeldPathAgain(s); break;
      case openPart::longPath: s.open = openPart::none; break;
      case openPart::line:
        if (lineIsOneDocument(s)) {
          lineIsRecord(s);
        } else {
          lineIsText(s);
        }
        break;
      case openPart::none: break;
    }
  }
}

// Ready for a new text from its start, keeping the memory the last one took.
void restartTranslation(state& s) {
  s.passing = s.ending = false;
  s.lineStart = true;
  setContext(s, true);
  s.escape = escapeStep::none;
  s.open = openPart::none;
  s.held.clear();
  s.replacements = nullptr;
  s.outputCount = 0;
  s.lengthChange = 0;
}

void finishTranslation(state& s) {
  if (!s.passing) closeAll(s);
  handOutCopies(s);
}

}  // namespace

void startTextTranslation(textTranslation& t, const std::vector<pathMapping>& mappings) {
  t.state = std::make_unique<textTranslationState>();
  t.state->rule = prepareContainerPathRule(mappings);
  restartTranslation(*t.state);
  textWritten(t);
}

void translateText(textTranslation& t, std::string_view piece, std::vector<std::string_view>& toWrite) {
  state& s = *t.state;
  s.toWrite = &toWrite;
  scan(s, piece, true);
  handOutCopies(s);
}

void finishTextTranslation(textTranslation& t, std::vector<std::string_view>& toWrite) {
  state& s = *t.state;
  s.toWrite = &toWrite;
  finishTranslation(s);
}

void textWritten(textTranslation& t) {
  truncate(t.state->copies, firstLargestBlockAt);
  t.state->copySize = 0;
}

}  // namespace tarq
