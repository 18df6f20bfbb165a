#pragma once
// Where a path in text may begin and where it ends, as the text rule reads
// them: the bytes that end a path and those after which one may begin, the
// stop of a quoted path, a final full stop, the part of a file: URI that is
// its path, and whether bytes may still be a container path.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "paths/path_mapping.h"

namespace tarq {

// A would-be path longer than this is no path: no Windows path is longer.
inline constexpr std::size_t longestPath = 32767;
// What an open path may grow to before it is known to be too long: one
// byte more may still be a final ".".
inline constexpr std::size_t longestOpenPath = longestPath + 1;
// The host name of a file: URI, between "//" and the path.
inline constexpr std::size_t longestHostName = 255;
inline constexpr std::string_view fileScheme = "file:";

enum : std::uint8_t { endsPath = 1, pathMayFollow = 2 };

inline constexpr unsigned char bellByte = 0x07;

// After ":" a path may begin; "://" needs no rule of its own, as a path
// never begins after "/".
inline constexpr std::array<std::uint8_t, 256> byteClasses = [] {
  std::array<std::uint8_t, 256> classes{};
  for (int c = 0; c <= 0x20; ++c) classes[c] |= endsPath;  // control characters and the blank
  classes[0x7F] |= endsPath;
  for (const char c : std::string_view("\"'`<>|*?)]},;:")) classes[static_cast<unsigned char>(c)] |= endsPath;
  for (const char c : std::string_view(" \t\n\v\f\r\"'`([{<=,:")) classes[static_cast<unsigned char>(c)] |= pathMayFollow;
  classes[bellByte] |= pathMayFollow;  // it ends an OSC sequence, such as a hyperlink
  return classes;
}();

inline bool endsPathAt(char c) { return (byteClasses[static_cast<unsigned char>(c)] & endsPath) != 0; }
inline bool pathMayFollowByte(char c) { return (byteClasses[static_cast<unsigned char>(c)] & pathMayFollow) != 0; }
inline bool isControlByte(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }
inline bool isQuote(char c) { return c == '"' || c == '\''; }

// The first byte from `at` on that ends a path; the end when there is none.
inline std::size_t pathEnd(std::string_view c, std::size_t at) {
  // Four bytes a step, one branch for them all: most bytes of a path go on.
  const auto classOf = [&c](std::size_t i) { return byteClasses[static_cast<unsigned char>(c[i])]; };
  while (at + 4 <= c.size() && ((classOf(at) | classOf(at + 1) | classOf(at + 2) | classOf(at + 3)) & endsPath) == 0) {
    at += 4;
  }
  while (at < c.size() && !endsPathAt(c[at])) ++at;
  return at;
}

// Where a quoted path whose bytes go on from c[from] (behind the byte
// `before`) stops being one: at the quote, at a control character, or at a
// place inside where a path begins (the path is then none, and the plain
// rule reads it). The end when none comes.
std::size_t quotedPathStop(std::string_view c, std::size_t from, char quote, char before);

// A final "." ends a sentence, not the path, unless it makes up the last
// element "." or "..".
std::string_view withoutFinalDot(std::string_view wouldBe);

// Whether a path whose end has not come may still be a container path: it
// is the start of a mapping's container path, or that path followed by "/",
// or by a "." that may be final.
bool mayBeContainerPath(std::string_view open, const std::vector<pathMapping>& mappings);

// Whether a text may hold a container path anywhere.
bool mayHoldContainerPath(std::string_view text, const std::vector<pathMapping>& mappings);

// Whether bytes are "file:" from its byte `from` on, in either case.
bool continuesFileScheme(std::string_view bytes, std::size_t from);

// Where the path of a file: URI begins in open (which begins with the
// first "/" behind "file:"): behind "//" and the host name, or at once;
// npos while the host name has not ended.
std::size_t uriPathStart(std::string_view open);

}  // namespace tarq
