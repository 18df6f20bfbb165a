#pragma once
// The oracle's reading rules for single tokens: white space, strings
// (escapes and UTF-8 repair), numbers and literals, over a whole text.
#include <cstddef>
#include <string>
#include <string_view>

#include "json_tree.h"

namespace tarq::oracle {

// A read position in a text, with the first failure met.
struct jsonCursor {
  std::string_view text;
  std::size_t pos = 0;
  std::string scratch;  // decoded text of a string with escapes or bad UTF-8
  bool failed = false;
  jsonError error;
};

inline bool atEnd(const jsonCursor& c) { return c.pos >= c.text.size(); }
inline unsigned char peek(const jsonCursor& c) { return static_cast<unsigned char>(c.text[c.pos]); }

void skipWhiteSpace(jsonCursor& c);

// Record a failure (the first one counts) and return false.
bool fail(jsonCursor& c, std::string description);
bool failAtEnd(jsonCursor& c);
// "unexpected end" at the end of the text, otherwise what was expected and
// the byte found.
bool failAt(jsonCursor& c, std::string_view what);
bool failTooDeep(jsonCursor& c);
// The failure for a byte behind the top-level value; c.pos is at it.
bool failAfterTopLevelValue(jsonCursor& c);

inline bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// Reads the string whose opening quotation mark is at c.pos. text is its
// decoded text: a view into c.text when nothing needed decoding (`decoded`
// false), otherwise a view of c.scratch, valid until the next string.
bool readStringToken(jsonCursor& c, std::string_view& text, bool& decoded);

// Reads the number at c.pos (a minus sign or a digit) as the nearest double.
bool readNumberToken(jsonCursor& c, double& number, std::string_view& text);

// Reads the literal word ("true", "false" or "null") at c.pos.
bool readLiteralToken(jsonCursor& c, std::string_view word);

}  // namespace tarq::oracle
