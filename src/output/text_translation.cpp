// The text rule over a stream that arrives in pieces: one scan that stops
// only at the bytes that matter (a slash, a line end, NUL, escape), a carry
// of what the last piece left open, and output handed out as views of the
// piece wherever long runs pass unchanged.
#include "output/text_translation.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "output/output_translation.h"
#include "paths/container_path.h"
#include "text/byte_blocks.h"
#include "text/word_scan.h"

namespace tarq {

namespace {

// A would-be path longer than this is no path: no Windows path is longer.
constexpr std::size_t longestPath = 32767;
// What an open path may grow to before it is known to be too long: one
// byte more may still be a final ".".
constexpr std::size_t longestOpenPath = longestPath + 1;

constexpr unsigned char escapeByte = 0x1B;
constexpr unsigned char bellByte = 0x07;

enum : std::uint8_t { endsPath = 1, pathMayFollow = 2 };

// After ":" a path may begin; "://" needs no rule of its own, as a path
// never begins after "/".
constexpr std::array<std::uint8_t, 256> byteClasses = [] {
  std::array<std::uint8_t, 256> classes{};
  for (int c = 0; c <= 0x20; ++c) classes[c] |= endsPath;  // control characters and the blank
  classes[0x7F] |= endsPath;
  for (const char c : std::string_view("\"'`<>|*?)]},;:")) classes[static_cast<unsigned char>(c)] |= endsPath;
  for (const char c : std::string_view(" \t\n\v\f\r\"'`([{<=,:")) classes[static_cast<unsigned char>(c)] |= pathMayFollow;
  classes[bellByte] |= pathMayFollow;  // it ends an OSC sequence, such as a hyperlink
  return classes;
}();

bool endsPathAt(char c) { return (byteClasses[static_cast<unsigned char>(c)] & endsPath) != 0; }
bool pathMayFollowByte(char c) { return (byteClasses[static_cast<unsigned char>(c)] & pathMayFollow) != 0; }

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

// The first byte from `at` on that ends a path; the end when there is none.
std::size_t pathEnd(std::string_view c, std::size_t at) {
  // Four bytes a step, one branch for them all: most bytes of a path go on.
  const auto classOf = [&c](std::size_t i) { return byteClasses[static_cast<unsigned char>(c[i])]; };
  while (at + 4 <= c.size() && ((classOf(at) | classOf(at + 1) | classOf(at + 2) | classOf(at + 3)) & endsPath) == 0) {
    at += 4;
  }
  while (at < c.size() && !endsPathAt(c[at])) ++at;
  return at;
}

std::size_t lineEnd(std::string_view c, std::size_t at) {
  while (at < c.size() && c[at] != '\n' && c[at] != '\r' && c[at] != '\0') ++at;
  return at;
}

// A final "." ends a sentence, not the path, unless it makes up the last
// element "." or "..".
std::string_view withoutFinalDot(std::string_view wouldBe) {
  if (!wouldBe.ends_with('.')) return wouldBe;
  const std::string_view last = wouldBe.substr(wouldBe.rfind('/') + 1);
  if (last == "." || last == "..") return wouldBe;
  return wouldBe.substr(0, wouldBe.size() - 1);
}

// Whether a path whose end has not come may still be a container path: it
// is the start of a mapping's container path, or that path followed by "/",
// or by a "." that may be final.
bool mayBeContainerPath(std::string_view open, const std::vector<pathMapping>& mappings) {
  for (const pathMapping& mapping : mappings) {
    const std::string_view container = mapping.container;
    if (open.size() <= container.size()) {
      if (container.starts_with(open)) return true;
      continue;
    }
    if (!open.starts_with(container)) continue;
    const char next = open[container.size()];
    if (next == '/' || (next == '.' && open.size() == container.size() + 1)) return true;
  }
  return false;
}

// What the last piece left open.
enum class openPart : std::uint8_t {
  none,
  path,      // a container path whose end has not come, in `held`
  longPath,  // a would-be path too long to be one: it passes up to its end
  line,      // a line that begins with "{" or "[", in `held` and read as JSON
};

// How far an escape sequence has come: ESC, then "[" and parameter bytes
// (a CSI sequence, such as a colour), or intermediate bytes; a final byte
// completes it.
enum class escapeStep : std::uint8_t { none, afterEscape, parameters, csiIntermediates, intermediates };

// Runs of a piece at least this long are handed out as views of it; shorter
// ones are copied along with what surrounds them, so that a piece costs a
// few writes however many paths it names.
constexpr std::size_t viewedRun = 64 * 1024;

// Copies go to the largest blocks only, which the doubling blocks before
// them would otherwise cut into more writes. Those stay untouched, and a
// block's pages are touched only as far as copies reach.
constexpr std::size_t firstLargestBlockAt = byteBlockMaxSize - byteBlockFirstSize;

}  // namespace

struct textTranslationState {
  containerPathRule rule;
  bool passing = false;      // a NUL has come: the rest passes unchanged
  bool pathMayBegin = true;  // at the next byte: the last one ended a word, or there was none
  bool lineStart = true;     // the next byte begins a line
  escapeStep escape = escapeStep::none;
  openPart open = openPart::none;
  std::string held;    // the open path, or the open line
  std::string again;   // held bytes being read again as text
  outputTranslation line;  // the open line, read as a JSON document
  std::string hostPath;

  // What to write, for the piece being read.
  std::vector<std::string_view>* toWrite = nullptr;
  byteBlocks copies;  // host paths, documents and copied runs
  const char* copyStart = nullptr;  // copies not yet handed out
  std::size_t copySize = 0;
  byteBlocks spare;
  std::vector<std::string_view> documentPieces;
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
    return;
  }
  copyOutput(s, bytes);
}

void outputDocument(state& s, const byteBlocks& document) {
  s.documentPieces.clear();
  heldPieces(document, s.documentPieces);
  for (std::string_view piece : s.documentPieces) copyOutput(s, piece);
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

// The open path is none: its slash passes, and what follows is read again.
void notAPath(state& s) {
  output(s, "/", false);
  s.pathMayBegin = false;
  scan(s, takeHeld(s).substr(1), false);
}

// The open path has ended: it passes as its host path, or whole when it is
// too long, or it is none after all.
void closePath(state& s) {
  const std::string_view path = withoutFinalDot(s.held);
  const bool tooLong = path.size() > longestPath;
  if (!tooLong && !translateContainerPath(path, s.rule, s.hostPath)) {
    notAPath(s);
    return;
  }
  if (tooLong) {
    output(s, s.held, false);
  } else {
    copyOutput(s, s.hostPath);
    output(s, std::string_view(s.held).substr(path.size()), false);  // the final "."
  }
  s.pathMayBegin = pathMayFollowByte(s.held.back());
  s.held.clear();
  s.open = openPart::none;
}

// The open line is no JSON document: it is read again as text, from the
// start of a line, and the scan goes on in the text.
void lineIsText(state& s) {
  s.lineStart = false;
  s.pathMayBegin = true;
  scan(s, takeHeld(s), false);
}

// Reads on in an escape sequence from `at`. Returns where the scan goes on:
// after the sequence when it is complete (and says so), at the byte that
// broke it off, which is read on its own, or at the end when it goes on.
std::size_t readEscape(state& s, std::string_view c, std::size_t at, bool& complete) {
  complete = false;
  for (; at < c.size(); ++at) {
    const auto b = static_cast<unsigned char>(c[at]);
    const bool intermediate = b >= 0x20 && b <= 0x2F;
    switch (s.escape) {
      case escapeStep::afterEscape:
        if (b == '[') {
          s.escape = escapeStep::parameters;
          continue;
        }
        if (intermediate) {
          s.escape = escapeStep::intermediates;
          continue;
        }
        complete = b >= 0x30 && b <= 0x7E;
        break;
      case escapeStep::parameters:
        if (b >= 0x30 && b <= 0x3F) continue;
        [[fallthrough]];
      case escapeStep::csiIntermediates:
        if (intermediate) {
          s.escape = escapeStep::csiIntermediates;
          continue;
        }
        complete = b >= 0x40 && b <= 0x7E;
        break;
      case escapeStep::intermediates:
        if (intermediate) continue;
        complete = b >= 0x30 && b <= 0x7E;
        break;
      case escapeStep::none: break;
    }
    s.escape = escapeStep::none;
    return complete ? at + 1 : at;
  }
  return at;
}

// An open path goes on; returns where the scan goes on.
std::size_t continuePath(state& s, std::string_view c, std::size_t at) {
  const std::size_t end = pathEnd(c, at);
  const std::size_t taken = std::min(end - at, longestOpenPath + 1 - s.held.size());
  s.held.append(c.substr(at, taken));
  at += taken;
  if (!mayBeContainerPath(s.held, *s.rule.mappings)) {
    notAPath(s);
  } else if (s.held.size() > longestOpenPath) {
    output(s, s.held, false);
    s.held.clear();
    s.open = openPart::longPath;
  } else if (at < c.size()) {
    closePath(s);
  }
  return at;
}

std::size_t continueLongPath(state& s, std::string_view c, std::size_t at, bool inPlace) {
  const std::size_t end = pathEnd(c, at);
  output(s, c.substr(at, end - at), inPlace);
  if (end < c.size()) s.open = openPart::none;
  return end;
}

// An open line goes on. Returns where the scan goes on: after the line when
// it was one JSON document, else at the bytes it has not read as text yet.
std::size_t continueLine(state& s, std::string_view c, std::size_t at) {
  const std::size_t end = lineEnd(c, at);
  const std::string_view part = c.substr(at, end - at);
  if (!part.empty() && !translateJSONOutput(s.line, part)) {
    lineIsText(s);
    return at;
  }
  if (end == c.size()) {
    s.held.append(part);
    return end;
  }
  const byteBlocks* document = finishJSONDocument(s.line, s.spare);
  if (document == nullptr) {
    lineIsText(s);
    return at;
  }
  outputDocument(s, *document);
  s.held.clear();
  s.open = openPart::none;
  s.pathMayBegin = false;
  return end;
}

// A line that begins with "{" or "[" may be one JSON document.
void openLine(state& s) {
  s.open = openPart::line;
  s.held.clear();
  restartJSONOutputTranslation(s.line);
}

// A path that may go on in the next piece begins at c[j]: it is held, or
// passes when it is already too long. Returns where the scan goes on.
std::size_t openPath(state& s, std::string_view c, std::size_t j, std::size_t& run, bool inPlace) {
  const std::string_view open = c.substr(j);
  if (!mayBeContainerPath(open, *s.rule.mappings)) return j + 1;
  output(s, c.substr(run, j - run), inPlace);
  run = c.size();
  if (open.size() > longestOpenPath) {
    output(s, open, inPlace);
    s.open = openPart::longPath;
  } else {
    s.held.assign(open);
    s.open = openPart::path;
  }
  return c.size();
}

// A slash at c[j] where a path may begin. Returns where the scan goes on:
// after the path, which passes as its host path (or whole when too long),
// or after the slash when it begins none. The bytes before a host path,
// from run on, are handed out first.
std::size_t readPath(state& s, std::string_view c, std::size_t j, std::size_t& run, bool inPlace) {
  const std::size_t end = pathEnd(c, j + 1);
  if (end == c.size()) return openPath(s, c, j, run, inPlace);
  const std::string_view path = withoutFinalDot(c.substr(j, end - j));
  if (path.size() > longestPath) return mayBeContainerPath(path, *s.rule.mappings) ? end : j + 1;
  if (!translateContainerPath(path, s.rule, s.hostPath)) return j + 1;
  output(s, c.substr(run, j - run), inPlace);
  copyOutput(s, s.hostPath);
  return run = j + path.size();
}

// Text with nothing open, from `from` on. Returns the end, or where a line
// opens.
std::size_t scanPlain(state& s, std::string_view c, std::size_t from, bool inPlace) {
  const std::size_t n = c.size();
  const bool mayBeginAtFrom = s.pathMayBegin;
  std::size_t at = from, run = from;
  std::size_t escapeEndAt = std::string_view::npos;  // where the last complete escape sequence ended
  bool complete = false;
  if (s.escape != escapeStep::none) {
    at = readEscape(s, c, at, complete);
    if (complete) escapeEndAt = at;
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
        if (j == escapeEndAt || (j == from ? mayBeginAtFrom : pathMayFollowByte(c[j - 1]))) {
          at = readPath(s, c, j, run, inPlace);
        }
        break;
      default:  // escape
        s.escape = escapeStep::afterEscape;
        at = readEscape(s, c, at, complete);
        if (complete) escapeEndAt = at;
    }
  }
  output(s, c.substr(run, n - run), inPlace);
  if (s.escape != escapeStep::none) {
    s.pathMayBegin = false;
  } else if (escapeEndAt == n) {
    s.pathMayBegin = true;
  } else if (n > from) {
    s.pathMayBegin = pathMayFollowByte(c[n - 1]);
  }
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

// The text has ended: what is open is closed, which may open a shorter
// path again when read anew.
void closeAll(state& s) {
  while (s.open != openPart::none) {
    switch (s.open) {
      case openPart::path: closePath(s); break;
      case openPart::longPath: s.open = openPart::none; break;
      case openPart::line:
        if (const byteBlocks* document = finishJSONDocument(s.line, s.spare)) {
          outputDocument(s, *document);
          s.held.clear();
          s.open = openPart::none;
        } else {
          lineIsText(s);
        }
        break;
      case openPart::none: break;
    }
  }
}

}  // namespace

void startTextTranslation(textTranslation& t, const std::vector<pathMapping>& mappings) {
  t.state = std::make_unique<textTranslationState>();
  t.state->rule = prepareContainerPathRule(mappings);
  startJSONOutputTranslation(t.state->line, mappings);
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
  if (!s.passing) closeAll(s);
  handOutCopies(s);
}

void textWritten(textTranslation& t) {
  truncate(t.state->copies, firstLargestBlockAt);
  t.state->copySize = 0;
}

}  // namespace tarq
