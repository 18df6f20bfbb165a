// The incremental JSON reader. Between tokens it is in one of the grammar's
// places; inside a token cut by the end of a piece it keeps just enough to
// go on with the next byte (a step of the string, number or literal, and
// the text so far), so no byte is ever read twice. Tokens that lie inside
// one piece and need no decoding are handed out as views into the piece.
#include "json/json_reader.h"

#include <array>
#include <charconv>
#include <cmath>
#include <vector>

#include "json/json_escapes.h"
#include "text/utf8.h"
#include "text/word_scan.h"

namespace tarq {

// Where the reader stands: between tokens (the grammar's places), inside a
// token that the last piece cut, or finished.
enum class jsonPlace : std::uint8_t {
  value, firstElement, firstMember, member, colon, afterValue, afterDocument,
  inString, inNumber, inLiteral, done, failed,
};
enum class jsonStringStep : std::uint8_t { plain, escape, unicode, afterHigh, afterHighBackslash, lowUnicode, utf8 };
enum class jsonNumberStep : std::uint8_t {
  minus, zero, integer, fractionStart, fraction, exponentSign, exponentStart, exponent,
};

struct jsonReaderState {
  jsonReader* out = nullptr;  // where the token handed out goes: the reader of the current call
  std::string_view piece;
  std::size_t pos = 0;
  std::uint64_t pieceOffset = 0;  // of piece[0] in the whole text
  bool inputEnded = false;
  jsonPlace place = jsonPlace::value;
  std::vector<std::uint8_t> open;  // the open containers, innermost last: 1 for an object

  // The token being read.
  std::uint64_t tokenOffset = 0;
  std::size_t tokenStart = 0;  // in the piece, of the token's text not yet in `buffer`
  bool collecting = false;     // its text is gathered in `buffer` (cut by a piece, or decoded)
  bool stringIsName = false;
  jsonStringStep stringStep = jsonStringStep::plain;
  jsonNumberStep numberStep = jsonNumberStep::integer;
  std::uint8_t hexDigits = 0;
  char32_t unit = 0;  // of a \u escape being read
  char32_t high = 0;  // a high surrogate waiting for its low half
  unsigned char sequence[4] = {};  // a UTF-8 sequence being read
  std::uint8_t sequenceHave = 0, sequenceNeed = 0;
  std::string_view literal;
  std::size_t literalAt = 0;
  std::string buffer;
};

namespace {

// What a byte means inside a string, for the scan over plain runs.
enum : unsigned char { plainByte, quoteByte, escapeByte, controlByte, highByte };

constexpr auto stringByteClasses = [] {
  std::array<unsigned char, 256> table{};
  for (int c = 0; c < 0x20; ++c) table[c] = controlByte;
  for (int c = 0x80; c < 0x100; ++c) table[c] = highByte;
  table['"'] = quoteByte;
  table['\\'] = escapeByte;
  return table;
}();

// Inside a string being read: quotation mark, backslash, control or non-ASCII.
bool wordMayEndPlainRead(std::uint64_t word) {
  return (anyControlOrHighByte(word) | anyByteEqual(word, '"') | anyByteEqual(word, '\\')) != 0;
}

unsigned char byteAt(const jsonReaderState& r) { return static_cast<unsigned char>(r.piece[r.pos]); }
bool pieceDone(const jsonReaderState& r) { return r.pos >= r.piece.size(); }
std::uint64_t offsetHere(const jsonReaderState& r) { return r.pieceOffset + r.pos; }
bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// Names a byte for an error description without breaking the line.
std::string describeByte(unsigned char c) {
  if (c >= 0x20 && c < 0x7F) return std::string("'") + static_cast<char>(c) + "'";
  static const char digits[] = "0123456789abcdef";
  return std::string("byte 0x") + digits[c >> 4] + digits[c & 15];
}

jsonToken fail(jsonReaderState& r, std::uint64_t offset, std::string description) {
  r.place = jsonPlace::failed;
  r.out->error = {std::move(description), offset};
  return jsonToken::failed;
}

jsonToken failAtEnd(jsonReaderState& r) { return fail(r, offsetHere(r), std::string(jsonUnexpectedEnd)); }

// What was expected, and the byte found instead.
jsonToken failAtByte(jsonReaderState& r, std::string_view expected) {
  return fail(r, offsetHere(r), std::string(expected) + ", found " + describeByte(byteAt(r)));
}

// The end of the piece inside a token: more to come, or the end of the text.
jsonToken pieceEndsInToken(jsonReaderState& r) { return r.inputEnded ? failAtEnd(r) : jsonToken::needInput; }

void valueDone(jsonReaderState& r) { r.place = r.open.empty() ? jsonPlace::afterDocument : jsonPlace::afterValue; }

// Skips white space; false when the piece is used up.
bool skipWhiteSpace(jsonReaderState& r) {
  const std::string_view t = r.piece;
  std::size_t i = r.pos;
  if (i < t.size() && t[i] == ' ') {  // indentation comes in long runs
    while (i + 8 <= t.size() && loadWord(t.data() + i) == eightSpaces) i += 8;
  }
  for (; i < t.size(); ++i) {
    const char b = t[i];
    if (b != ' ' && b != '\n' && b != '\r' && b != '\t') break;
  }
  r.pos = i;
  return i < t.size();
}

jsonToken openContainer(jsonReaderState& r, bool isObject) {
  if (r.open.size() >= jsonMaxDepth) {
    return fail(r, offsetHere(r), "arrays and objects nested more than 10000 levels deep");
  }
  ++r.pos;
  r.open.push_back(isObject ? 1 : 0);
  r.place = isObject ? jsonPlace::firstMember : jsonPlace::firstElement;
  return isObject ? jsonToken::beginObject : jsonToken::beginArray;
}

jsonToken closeContainer(jsonReaderState& r) {
  ++r.pos;
  const bool isObject = r.open.back() != 0;
  r.open.pop_back();
  valueDone(r);
  return isObject ? jsonToken::endObject : jsonToken::endArray;
}

// --- strings ---------------------------------------------------------------

// From here on the string's text is gathered in the buffer.
void startCollecting(jsonReaderState& r) {
  if (r.collecting) return;
  r.buffer.assign(r.piece.substr(r.tokenStart, r.pos - r.tokenStart));
  r.tokenStart = r.pos;
  r.collecting = true;
}

// Moves over bytes that stand for themselves: ASCII other than the quotation
// mark, the backslash and control bytes, and whole valid UTF-8 sequences.
void skipPlainRun(jsonReaderState& r) {
  const std::string_view t = r.piece;
  std::size_t i = r.pos;
  for (;;) {
    while (i + 8 <= t.size() && !wordMayEndPlainRead(loadWord(t.data() + i))) i += 8;
    while (i < t.size() && stringByteClasses[static_cast<unsigned char>(t[i])] == plainByte) ++i;
    if (i >= t.size() || stringByteClasses[static_cast<unsigned char>(t[i])] != highByte) break;
    char32_t cp;
    const std::size_t length = decodeUtf8(t, i, cp);
    if (length == 0) break;  // not valid, or cut by the end of the piece: read byte by byte
    i += length;
  }
  r.pos = i;
}

void appendReplacement(jsonReaderState& r) { appendUtf8(r.buffer, replacementCharacter); }

// The decoded value of a \u escape, which may begin a surrogate pair.
void takeEscapedUnit(jsonReaderState& r, char32_t unit) {
  r.stringStep = jsonStringStep::plain;
  if (unit >= 0xD800 && unit <= 0xDBFF) {
    r.high = unit;
    r.stringStep = jsonStringStep::afterHigh;
  } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
    appendReplacement(r);
  } else {
    appendUtf8(r.buffer, unit);
  }
}


// One hex digit of a \u escape; true when it completed the four.
bool takeHexDigit(jsonReaderState& r, int digit) {
  r.unit = (r.unit << 4) | static_cast<char32_t>(digit);
  ++r.pos;
  return ++r.hexDigits == 4;
}

// A lead byte begins a sequence to be read byte by byte; false when it
// begins none.
bool startSequence(jsonReaderState& r, unsigned char lead) {
  const std::size_t length = utf8SequenceLength(lead);
  if (length == 0) return false;
  r.sequenceNeed = static_cast<std::uint8_t>(length);
  r.sequence[0] = lead;
  r.sequenceHave = 1;
  return true;
}

// One byte of a UTF-8 sequence read byte by byte. A byte that cannot
// continue it is read again as a byte of its own; the lead byte and the
// continuation bytes before it each stand for U+FFFD, as none of them begins
// a valid sequence.
void takeSequenceByte(jsonReaderState& r, unsigned char b) {
  if (!utf8Continues(r.sequence[0], r.sequenceHave, b)) {
    for (std::uint8_t i = 0; i < r.sequenceHave; ++i) appendReplacement(r);
    r.stringStep = jsonStringStep::plain;
    return;
  }
  r.sequence[r.sequenceHave++] = b;
  ++r.pos;
  if (r.sequenceHave == r.sequenceNeed) {
    r.buffer.append(reinterpret_cast<const char*>(r.sequence), r.sequenceNeed);
    r.stringStep = jsonStringStep::plain;
  }
}

jsonToken finishString(jsonReaderState& r) {
  r.out->stringBegin = r.tokenOffset;
  r.out->stringEnd = offsetHere(r);
  r.out->text = r.collecting ? std::string_view(r.buffer) : r.piece.substr(r.tokenStart, r.pos - 1 - r.tokenStart);
  if (r.stringIsName) {
    r.place = jsonPlace::colon;
    return jsonToken::name;
  }
  valueDone(r);
  return jsonToken::string;
}

// At a byte of the plain part that needs a step of its own.
jsonToken takeSpecialByte(jsonReaderState& r, unsigned char b) {
  if (b == '"') {
    ++r.pos;
    return finishString(r);
  }
  startCollecting(r);  // every other case changes the text, or fails
  if (b == '\\') {
    ++r.pos;
    r.stringStep = jsonStringStep::escape;
  } else if (b < 0x20) {
    return fail(r, offsetHere(r), "control character " + describeByte(b) + " inside a string");
  } else if (startSequence(r, b)) {  // a sequence that is invalid, or cut by the end of the piece
    ++r.pos;
    r.stringStep = jsonStringStep::utf8;
  } else {
    appendReplacement(r);
    ++r.pos;
  }
  return jsonToken::needInput;  // not handed out: the string goes on
}


// One step inside an escape or a UTF-8 sequence, at byte b. Returns failed,
// or needInput to go on.
jsonToken takeStringStep(jsonReaderState& r, unsigned char b) {
  switch (r.stringStep) {
    case jsonStringStep::escape:
      if (const char c = simpleEscapeValue(b)) {
        r.buffer.push_back(c);
        r.stringStep = jsonStringStep::plain;
      } else if (b == 'u') {
        r.stringStep = jsonStringStep::unicode;
        r.hexDigits = 0;
        r.unit = 0;
      } else {
        return fail(r, offsetHere(r), "invalid escape " + describeByte(b) + " in a string");
      }
      ++r.pos;
      return jsonToken::needInput;
    case jsonStringStep::unicode:
    case jsonStringStep::lowUnicode: {
      const int digit = hexDigitValue(b);
      if (digit < 0) return failAtByte(r, "expected a hexadecimal digit in a \\u escape");
      if (!takeHexDigit(r, digit)) return jsonToken::needInput;
      if (r.stringStep == jsonStringStep::lowUnicode && r.unit >= 0xDC00 && r.unit <= 0xDFFF) {
        appendUtf8(r.buffer, 0x10000 + ((r.high - 0xD800) << 10) + (r.unit - 0xDC00));
        r.stringStep = jsonStringStep::plain;
        return jsonToken::needInput;
      }
      // A high surrogate not followed by a low one stands alone; the escape
      // after it is decoded by itself.
      if (r.stringStep == jsonStringStep::lowUnicode) appendReplacement(r);
      takeEscapedUnit(r, r.unit);
      return jsonToken::needInput;
    }
    case jsonStringStep::afterHigh:
      if (b == '\\') {
        ++r.pos;
        r.stringStep = jsonStringStep::afterHighBackslash;
      } else {
        appendReplacement(r);
        r.stringStep = jsonStringStep::plain;
      }
      return jsonToken::needInput;
    case jsonStringStep::afterHighBackslash:
      if (b == 'u') {
        ++r.pos;
        r.stringStep = jsonStringStep::lowUnicode;
        r.hexDigits = 0;
        r.unit = 0;
      } else {
        appendReplacement(r);
        r.stringStep = jsonStringStep::escape;  // b is read as the escape it is
      }
      return jsonToken::needInput;
    case jsonStringStep::utf8:
      takeSequenceByte(r, b);
      return jsonToken::needInput;
    case jsonStringStep::plain:
      break;
  }
  return jsonToken::needInput;
}

jsonToken continueString(jsonReaderState& r) {
  for (;;) {
    if (r.stringStep == jsonStringStep::plain) {
      const std::size_t runStart = r.pos;
      skipPlainRun(r);
      if (r.collecting) r.buffer.append(r.piece.substr(runStart, r.pos - runStart));
      if (pieceDone(r)) {
        startCollecting(r);  // the rest comes with the next piece
        return pieceEndsInToken(r);
      }
      const jsonToken t = takeSpecialByte(r, byteAt(r));
      if (t != jsonToken::needInput) return t;
      continue;
    }
    if (pieceDone(r)) return pieceEndsInToken(r);
    if (takeStringStep(r, byteAt(r)) == jsonToken::failed) return jsonToken::failed;
  }
}

jsonToken startString(jsonReaderState& r, bool isName) {
  r.tokenOffset = offsetHere(r);
  ++r.pos;
  r.tokenStart = r.pos;
  r.collecting = false;
  r.stringIsName = isName;
  r.stringStep = jsonStringStep::plain;
  r.place = jsonPlace::inString;
  return continueString(r);
}

// --- numbers ---------------------------------------------------------------

std::size_t skipDigits(std::string_view text, std::size_t i) {
  while (i < text.size() && isDigit(static_cast<unsigned char>(text[i]))) ++i;
  return i;
}

// True when a number that std::from_chars could not represent is too large
// (rather than too small): its leading digit stands at 10^0 or above.
bool numberTooLarge(std::string_view number) {
  std::size_t i = number[0] == '-' ? 1 : 0;
  const std::size_t intStart = i;
  i = skipDigits(number, i);
  const std::size_t intEnd = i;
  std::size_t fracStart = intEnd, fracEnd = intEnd;
  if (i < number.size() && number[i] == '.') {
    fracStart = i + 1;
    fracEnd = i = skipDigits(number, i + 1);
  }
  long long exponent = 0;
  if (i < number.size()) {
    ++i;  // e or E
    bool negative = false;
    if (number[i] == '+' || number[i] == '-') negative = number[i++] == '-';
    for (; i < number.size(); ++i) {
      if (exponent < 1000000000) exponent = exponent * 10 + (number[i] - '0');
    }
    if (negative) exponent = -exponent;
  }
  for (std::size_t k = intStart; k < intEnd; ++k) {
    if (number[k] != '0') return static_cast<long long>(intEnd - 1 - k) + exponent >= 0;
  }
  for (std::size_t k = fracStart; k < fracEnd; ++k) {
    if (number[k] != '0') return -static_cast<long long>(k - fracStart + 1) + exponent >= 0;
  }
  return false;
}

jsonToken finishNumber(jsonReaderState& r) {
  std::string_view digits = r.piece.substr(r.tokenStart, r.pos - r.tokenStart);
  if (r.collecting) digits = r.buffer.append(digits);
  r.out->text = digits;
  double d = 0;
  const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), d);
  if (result.ec == std::errc::result_out_of_range || (result.ec == std::errc() && std::isinf(d))) {
    if (numberTooLarge(digits)) {
      return fail(r, r.tokenOffset, "number " + std::string(digits.substr(0, 40)) + " is out of range");
    }
    d = digits[0] == '-' ? -0.0 : 0.0;
  } else if (result.ec != std::errc() || result.ptr != digits.data() + digits.size()) {
    return fail(r, r.tokenOffset, "invalid number");  // the grammar was checked, so this is not expected
  }
  r.out->number = d;
  valueDone(r);
  return jsonToken::number;
}

// The number grammar one byte at a time: the next step, or `ends` when b
// is not part of the number, or `wrong` with what was expected instead.
struct numberMove {
  enum : std::uint8_t { next, ends, wrong } kind;
  jsonNumberStep step;
  const char* expected;
};

numberMove moveInNumber(jsonNumberStep step, unsigned char b) {
  using s = jsonNumberStep;
  const bool digit = isDigit(b);
  const bool exponentMark = b == 'e' || b == 'E';
  switch (step) {
    case s::minus:
      if (b == '0') return {numberMove::next, s::zero, nullptr};
      if (digit) return {numberMove::next, s::integer, nullptr};
      return {numberMove::wrong, step, "expected a digit in a number"};
    case s::zero:
    case s::integer:
      if (digit && step == s::integer) return {numberMove::next, s::integer, nullptr};
      if (b == '.') return {numberMove::next, s::fractionStart, nullptr};
      if (exponentMark) return {numberMove::next, s::exponentSign, nullptr};
      return {numberMove::ends, step, nullptr};
    case s::fractionStart:
      if (digit) return {numberMove::next, s::fraction, nullptr};
      return {numberMove::wrong, step, "expected a digit after the decimal point"};
    case s::fraction:
      if (digit) return {numberMove::next, s::fraction, nullptr};
      if (exponentMark) return {numberMove::next, s::exponentSign, nullptr};
      return {numberMove::ends, step, nullptr};
    case s::exponentSign:
      if (b == '+' || b == '-') return {numberMove::next, s::exponentStart, nullptr};
      [[fallthrough]];
    case s::exponentStart:
      if (digit) return {numberMove::next, s::exponent, nullptr};
      return {numberMove::wrong, step, "expected a digit in the exponent"};
    case s::exponent:
      if (digit) return {numberMove::next, s::exponent, nullptr};
      return {numberMove::ends, step, nullptr};
  }
  return {numberMove::wrong, step, "invalid number"};
}

bool numberMayEndIn(jsonNumberStep step) {
  using s = jsonNumberStep;
  return step == s::zero || step == s::integer || step == s::fraction || step == s::exponent;
}

jsonToken continueNumber(jsonReaderState& r) {
  for (;;) {
    if (pieceDone(r)) {
      if (r.inputEnded) return numberMayEndIn(r.numberStep) ? finishNumber(r) : failAtEnd(r);
      if (r.collecting) {
        r.buffer.append(r.piece.substr(r.tokenStart, r.pos - r.tokenStart));
        r.tokenStart = r.pos;
      } else {
        startCollecting(r);
      }
      return jsonToken::needInput;
    }
    const numberMove move = moveInNumber(r.numberStep, byteAt(r));
    if (move.kind == numberMove::ends) return finishNumber(r);
    if (move.kind == numberMove::wrong) return failAtByte(r, move.expected);
    r.numberStep = move.step;
    ++r.pos;
  }
}

jsonToken startNumber(jsonReaderState& r, unsigned char first) {
  r.tokenOffset = offsetHere(r);
  r.tokenStart = r.pos;
  r.collecting = false;
  r.numberStep = first == '-' ? jsonNumberStep::minus : first == '0' ? jsonNumberStep::zero : jsonNumberStep::integer;
  ++r.pos;
  r.place = jsonPlace::inNumber;
  return continueNumber(r);
}

// --- literals --------------------------------------------------------------

jsonToken continueLiteral(jsonReaderState& r) {
  for (; r.literalAt < r.literal.size(); ++r.literalAt, ++r.pos) {
    if (pieceDone(r)) return pieceEndsInToken(r);
    if (r.piece[r.pos] != r.literal[r.literalAt]) {
      return failAtByte(r, "invalid literal, expected " + std::string(r.literal));
    }
  }
  valueDone(r);
  switch (r.literal[0]) {
    case 't': return jsonToken::trueLiteral;
    case 'f': return jsonToken::falseLiteral;
    default: return jsonToken::nullLiteral;
  }
}

jsonToken startLiteral(jsonReaderState& r, std::string_view word) {
  r.tokenOffset = offsetHere(r);
  r.literal = word;
  r.literalAt = 0;
  r.place = jsonPlace::inLiteral;
  return continueLiteral(r);
}

// --- between tokens --------------------------------------------------------

jsonToken startValue(jsonReaderState& r, unsigned char b) {
  switch (b) {
    case '{': return openContainer(r, true);
    case '[': return openContainer(r, false);
    case '"': return startString(r, false);
    case 't': return startLiteral(r, "true");
    case 'f': return startLiteral(r, "false");
    case 'n': return startLiteral(r, "null");
    default:
      if (b == '-' || isDigit(b)) return startNumber(r, b);
      return failAtByte(r, "expected a value");
  }
}

// At byte b, in a place between tokens. Returns needInput when only
// punctuation was read and reading goes on.
jsonToken takePlace(jsonReaderState& r, unsigned char b) {
  switch (r.place) {
    case jsonPlace::value: return startValue(r, b);
    case jsonPlace::firstElement: return b == ']' ? closeContainer(r) : startValue(r, b);
    case jsonPlace::firstMember:
      if (b == '}') return closeContainer(r);
      [[fallthrough]];
    case jsonPlace::member:
      if (b != '"') return failAtByte(r, "expected a string as member name");
      return startString(r, true);
    case jsonPlace::colon:
      if (b != ':') return failAtByte(r, "expected ':' after a member name");
      ++r.pos;
      r.place = jsonPlace::value;
      return jsonToken::needInput;
    case jsonPlace::afterValue: {
      const bool inObject = r.open.back() != 0;
      if (b == ',') {
        ++r.pos;
        r.place = inObject ? jsonPlace::member : jsonPlace::value;
        return jsonToken::needInput;
      }
      if (b == (inObject ? '}' : ']')) return closeContainer(r);
      return failAtByte(r, inObject ? "expected ',' or '}' after a member" : "expected ',' or ']' after an element");
    }
    case jsonPlace::afterDocument:
      return fail(r, offsetHere(r), "unexpected " + describeByte(b) + " after the top-level value");
    default: return jsonToken::failed;  // not a place between tokens
  }
}

}  // namespace

void jsonReaderStateDeleter::operator()(jsonReaderState* state) const { delete state; }

std::unique_ptr<jsonReaderState, jsonReaderStateDeleter> newJSONReaderState() {
  return std::unique_ptr<jsonReaderState, jsonReaderStateDeleter>(new jsonReaderState);
}

void feedJSON(jsonReader& reader, std::string_view piece) {
  jsonReaderState& r = *reader.state;
  r.pieceOffset += r.piece.size();
  r.piece = piece;
  r.pos = 0;
  r.tokenStart = 0;
}

void endJSONInput(jsonReader& reader) { reader.state->inputEnded = true; }

void restartJSON(jsonReader& reader) {
  jsonReaderState& r = *reader.state;
  std::vector<std::uint8_t> open = std::move(r.open);
  std::string buffer = std::move(r.buffer);
  r = jsonReaderState{};
  r.open = std::move(open);
  r.open.clear();
  r.buffer = std::move(buffer);
  r.buffer.clear();
  reader.text = {};
  reader.number = 0;
  reader.error = {};
}

jsonToken nextJSONToken(jsonReader& reader) {
  jsonReaderState& r = *reader.state;
  r.out = &reader;
  for (;;) {
    switch (r.place) {
      case jsonPlace::inString: return continueString(r);
      case jsonPlace::inNumber: return continueNumber(r);
      case jsonPlace::inLiteral: return continueLiteral(r);
      case jsonPlace::done: return jsonToken::end;
      case jsonPlace::failed: return jsonToken::failed;
      default: break;
    }
    if (!skipWhiteSpace(r)) {
      if (!r.inputEnded) return jsonToken::needInput;
      if (r.place != jsonPlace::afterDocument) return failAtEnd(r);
      r.place = jsonPlace::done;
      return jsonToken::end;
    }
    const jsonToken t = takePlace(r, byteAt(r));
    if (t != jsonToken::needInput) return t;
  }
}

}  // namespace tarq
