#pragma once
// The JSON reader: the program's one JSON grammar, for the configuration and
// for the tool's output alike. It is fed the text in pieces of any size, as
// the bytes arrive, and hands out one token at a time; the tokens, the
// decoded texts and any error (with its offset) are the same however the
// text is cut.
//
//   jsonReader r;
//   feedJSON(r, piece);                      // a piece has arrived
//   for (jsonToken t; (t = nextJSONToken(r)) != jsonToken::needInput;) ...
//   endJSONInput(r);                         // no more pieces: read on to the end
//
// The text must hold exactly one value, with white space (space, tab, line
// feed, carriage return) around it. Strings are decoded: escapes resolved,
// a lone surrogate escape and every byte that does not begin a valid UTF-8
// sequence become U+FFFD. At most 10000 arrays and objects may be open at
// once, and a number must have a finite nearest double.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace tarq {

enum class jsonToken : std::uint8_t {
  needInput,  // the piece is read: feed the next one, or end the input
  beginArray,
  endArray,
  beginObject,
  endObject,
  name,    // a member name; its decoded text in r.text
  string,  // its decoded text in r.text
  number,  // its text as written in r.text, its nearest double in r.number
  trueLiteral,
  falseLiteral,
  nullLiteral,
  end,     // the input has ended after one complete value
  failed,  // the text is not one JSON value: r.error says why and where
};

struct jsonError {
  std::string description;  // one line, lower case
  std::uint64_t offset = 0;  // of the byte where reading stopped, in the whole text
};

// The description when the text ends before a complete value.
inline constexpr std::string_view jsonUnexpectedEnd = "unexpected end of JSON input";

// At most this many arrays and objects may be open at once.
inline constexpr std::size_t jsonMaxDepth = 10000;

// Where reading stands: private to the reader.
struct jsonReaderState;
struct jsonReaderStateDeleter {
  void operator()(jsonReaderState* state) const;
};
std::unique_ptr<jsonReaderState, jsonReaderStateDeleter> newJSONReaderState();

struct jsonReader {
  std::unique_ptr<jsonReaderState, jsonReaderStateDeleter> state = newJSONReaderState();

  // The token handed out last.
  std::string_view text;
  double number = 0;
  // For a name or a string: where its opening quotation mark stands and
  // where the text after its closing one begins, in the whole text.
  std::uint64_t stringBegin = 0, stringEnd = 0;
  jsonError error;
};

// The next piece of the text. The last one must have been read to its end
// (nextJSONToken returned needInput); the piece's bytes must stay in place
// until it is too.
void feedJSON(jsonReader& r, std::string_view piece);

// No piece follows: a value still open, or none at all, is then an error.
void endJSONInput(jsonReader& r);

// Ready to read a new text from its start (the next JSON line, say),
// keeping the memory the last one took.
void restartJSON(jsonReader& r);

jsonToken nextJSONToken(jsonReader& r);

}  // namespace tarq
