// The JSON reader and rewriter, checked against the tree oracle: every
// text is read whole, a byte at a time and in pieces of random sizes, and
// each must give the oracle's bytes, or its error at the same offset.
#include "json/json_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <random>

#include "cuts.h"
#include "json/json_output.h"
#include "json/json_string_bytes.h"
#include "json_tree.h"
#include "output/output_translation.h"
#include "random_json.h"
#include "test_seed.h"

namespace tarq {
namespace {

using oracle::jsonKind;
using oracle::jsonValue;
using oracle::jsonMember;

// The program's reader and rewriter with every string kept as it is, fed
// in the given pieces (each copied to memory of its own, so nothing can
// read past a piece); "ERROR: ", the description and the offset when the
// text is not one JSON value.
std::string rewriteInPieces(std::string_view text, const cuts& sizes) {
  static const std::vector<pathMapping> none;
  outputTranslation t;
  startJSONOutputTranslation(t, none);
  std::vector<std::unique_ptr<char[]>> copies;
  std::size_t at = 0;
  bool readable = true;
  for (std::size_t size : sizes) {
    copies.emplace_back(new char[size]);
    std::copy_n(text.data() + at, size, copies.back().get());
    readable = translateJSONOutput(t, std::string_view(copies.back().get(), size));
    at += size;
    if (!readable) break;
  }
  byteBlocks spare;
  const byteBlocks* written = readable ? finishJSONOutputTranslation(t, spare) : nullptr;
  if (written == nullptr) return "ERROR: " + t.reader.error.description + " at " + std::to_string(t.reader.error.offset);
  std::vector<std::string_view> pieces;
  heldPieces(*written, pieces);
  std::string out;
  for (std::string_view piece : pieces) out.append(piece);
  EXPECT_EQ('\n', out.back());
  out.pop_back();
  return out;
}

std::string throughTheTree(std::string_view text) {
  const oracle::jsonReadResult read = oracle::readJSON(text);
  if (!read.ok) return "ERROR: " + read.error.description + " at " + std::to_string(read.error.offset);
  std::string out;
  if (!oracle::writeJSON(read.document.root, out)) return "WRITE FAILED";
  return out;
}

// Reads and writes again: the oracle's answer, which the program must give
// however the text is cut. A failure gives "ERROR: " and the description,
// with the offset when asked for.
std::string rewrite(std::string_view text, bool withOffset = false) {
  const std::uint64_t seed = testSeed();
  std::mt19937_64 random(seed);
  const std::string want = throughTheTree(text);
  EXPECT_EQ(want, rewriteInPieces(text, wholeText(text.size()))) << "whole: " << text.substr(0, 80);
  if (text.size() <= 4096) {
    EXPECT_EQ(want, rewriteInPieces(text, everyByte(text.size()))) << "byte by byte: " << text.substr(0, 80);
  }
  EXPECT_EQ(want, rewriteInPieces(text, randomCuts(text.size(), random)))
      << "in pieces, " << seedTrace(seed) << ": " << text.substr(0, 80);
  if (!want.starts_with("ERROR: ") || withOffset) return want;
  return want.substr(0, want.rfind(" at "));
}

TEST(JSONReader, TextEndingBeforeAValueIsCompleteIsUnexpectedEnd) {
  const std::string_view cases[] = {
      "", " \t\r\n", "[", "[1", "[1,", "[[]", "{", "{\"a\"", "{\"a\":", "{\"a\":1", "{\"a\":1,",
      "\"abc", "\"a\\", "\"\\u", "\"\\u12", "\"\\ud83d\\ude0", "tru", "nul", "f", "-", "1.", "1e", "1e+",
      "-0.5E-", "[\"\xE2\x82",  // a multi-byte sequence cut short by the end of the text
  };
  for (std::string_view text : cases) {
    EXPECT_EQ("ERROR: " + std::string(jsonUnexpectedEnd) + " at " + std::to_string(text.size()), rewrite(text, true))
        << text;
  }
}

TEST(JSONReader, OtherSyntaxErrorsHaveTheirOwnOneLineDescriptionAndOffset) {
  struct Case {
    std::string_view text;
    std::size_t offset;
  };
  const Case cases[] = {
      {"x", 0},
      {"[1,]", 3},               // trailing comma
      {"{\"a\":1,}", 7},         // trailing comma in an object
      {"{a:1}", 1},              // unquoted name
      {"'a'", 0},                // single quotes
      {"\"C:\\proj\"", 4},       // \p is no escape
      {"\"a\tb\"", 2},           // raw control byte in a string
      {"\"a\nb\"", 2},           // raw line feed in a string
      {"01", 1},                 // leading zero: "0" then a stray digit
      {"1.e5", 2},
      {"-a", 1},
      {".5", 0},
      {"+1", 0},
      {"[1 2]", 3},
      {"[1}", 2},                // closers that do not match their opener
      {"{\"a\":1]", 6},
      {"[{\"a\":[1}]}", 8},
      {"{\"a\" 1}", 5},
      {"NaN", 0},
      {"Infinity", 0},
      {"True", 0},
      {"nulL", 3},
      {"{}x", 2},
      {"1 2", 2},
      {"{\"a\":1}\n{\"b\":2}\n", 8},  // two documents
      {"\xEF\xBB\xBF[]", 0},        // byte order mark
      {"/* c */ 1", 0},
      {"\"\\u12x4\"", 5},
      {"1e309", 0},
      {"[1.7976931348623159e308]", 1},
      {"-1e400", 0},
  };
  for (const Case& c : cases) {
    const std::string got = rewrite(c.text, true);
    ASSERT_TRUE(got.starts_with("ERROR: ")) << c.text;
    EXPECT_EQ(std::string::npos, got.find(jsonUnexpectedEnd)) << c.text;
    EXPECT_EQ(std::string::npos, got.find_first_of("\r\n")) << c.text;
    EXPECT_TRUE(got.ends_with(" at " + std::to_string(c.offset))) << c.text << ": " << got;
  }
}

std::string nested(std::size_t depth, std::string_view open, std::string_view inner, std::string_view close) {
  std::string text;
  for (std::size_t i = 0; i < depth; ++i) text += open;
  text += inner;
  for (std::size_t i = 0; i < depth; ++i) text += close;
  return text;
}

TEST(JSONReader, NestingIsLimitedTo10000OpenContainers) {
  EXPECT_EQ(nested(10000, "[", "1", "]"), rewrite(nested(10000, "[", "1", "]")));
  EXPECT_EQ(nested(10000, "{\"a\":", "1", "}"), rewrite(nested(10000, "{\"a\":", "1", "}")));
  EXPECT_EQ("ERROR", rewrite(nested(10000, "{\"a\":", "{}", "}")).substr(0, 5));
  EXPECT_EQ(std::string::npos, rewrite(nested(10000, "{\"a\":", "{}", "}")).find(jsonUnexpectedEnd));
  EXPECT_EQ("ERROR", rewrite(nested(10001, "[", "", "]")).substr(0, 5));
  EXPECT_EQ("ERROR", rewrite(std::string(10000, '[')).substr(0, 5));
  EXPECT_EQ("ERROR: arrays and objects nested more than 10000 levels deep at 10000",
            rewrite(nested(10001, "[", "", "]"), true));
  // Cut short but too deep already: the depth is what is reported.
  EXPECT_EQ("ERROR: arrays and objects nested more than 10000 levels deep", rewrite(std::string(10001, '[')));
  EXPECT_EQ("ERROR: " + std::string(jsonUnexpectedEnd), rewrite(std::string(10000, '[')));
}

TEST(JSONNumbers, ReadAndWrittenByTheNumberRule) {
  struct Case {
    std::string_view in, want;
  };
  const Case cases[] = {
      {"1.0", "1"},
      {"100", "100"},
      {"1e2", "100"},
      {"1E+2", "100"},
      {"2.50E+3", "2500"},
      {"0.1", "0.1"},
      {"0.30000000000000004", "0.30000000000000004"},
      {"1.23456789012345678", "1.2345678901234567"},
      {"0.000001", "0.000001"},  // smallest plain magnitude
      {"0.0000001", "1e-7"},
      {"123e-9", "1.23e-7"},
      {"-2.5e-10", "-2.5e-10"},
      {"1e20", "100000000000000000000"},
      {"1e21", "1e+21"},  // smallest exponent-form magnitude
      {"999999999999999999999", "999999999999999999999"},  // an integer keeps its digits where 1e+21 is another value
      {"1.5e300", "1.5e+300"},
      {"9007199254740993.0", "9007199254740992"},  // ties to even
      {"12345678901234567890.0", "12345678901234567000"},
      {"18446744073709551616e0", "18446744073709552000"},
      {"1234567890123456789012.34", "1.2345678901234568e+21"},
      {"0.0", "0"},
      {"-0", "-0"},
      {"-0.0", "-0"},
      {"0e500", "0"},
      {"1e-400", "0"},
      {"-1e-400", "-0"},
      {"2e-324", "0"},  // below half the smallest subnormal
      {"3e-324", "5e-324"},
      {"5e-324", "5e-324"},
      {"0.000000000000000000000000000000000000001e-300", "0"},
      {"1.7976931348623158e308", "1.7976931348623157e+308"},
      {"-123.456", "-123.456"},
      {"1234.5e-2", "12.345"},
      {"10000000000000000000000000000000000000000e-40", "1"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.want, rewrite(c.in)) << c.in;
  for (std::string_view tooLarge : {"1e309", "1.7976931348623159e308", "-1e309", "1e99999999999999999999"}) {
    EXPECT_EQ("ERROR", rewrite(tooLarge).substr(0, 5)) << tooLarge;
  }
}

// An integer as written keeps its own text wherever the number rule's form
// would name a different exact value; every reader of doubles gets the
// same value either way.
TEST(JSONNumbers, IntegersKeepTheirExactValue) {
  struct Case {
    std::string_view in, want;
  };
  const Case cases[] = {
      {"9007199254740993", "9007199254740993"},
      {"18446744073709551616", "18446744073709551616"},
      {"999999999999999999999", "999999999999999999999"},
      {"1734250000123456789", "1734250000123456789"},  // nanoseconds since 1970
      {"12345678901234567890", "12345678901234567890"},
      {"-9223372036854775809", "-9223372036854775809"},
      {"123456789012345678901234", "123456789012345678901234"},
      {"100", "100"},
      {"-0", "-0"},
      {"0", "0"},
      {"9007199254740992", "9007199254740992"},    // 2^53: the form names it exactly
      {"-9007199254740992", "-9007199254740992"},
      {"100000000000000000000", "100000000000000000000"},  // 1e20 in plain digits
      {"1000000000000000000000", "1e+21"},                 // the exponent form names the same value
      {"-1000000000000000000000", "-1e+21"},
      {"1500000000000000000000000", "1.5e+24"},
      {"1500000000000000000000001", "1500000000000000000000001"},
      {"123456789012345", "123456789012345"},
      {"1152921504606846976", "1152921504606846976"},  // 2^60 exactly; the form would be ...847000
      {"1e21", "1e+21"},                               // not an integer as written
      {"1.0", "1"},
      {"9007199254740993.0", "9007199254740992"},
      {"1E2", "100"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.want, rewrite(c.in)) << c.in;
    const std::string inArray = std::string("[").append(c.in).append("]");
    EXPECT_EQ(std::string("[").append(c.want).append("]"), rewrite(inArray)) << c.in;
  }
  // Out of range still fails, integer or not.
  EXPECT_EQ("ERROR", rewrite("1" + std::string(400, '0')).substr(0, 5));
}

TEST(JSONNumbers, NonFiniteValuesAreNotWritten) {
  for (double d : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                   std::numeric_limits<double>::quiet_NaN()}) {
    byteBlocks out;
    EXPECT_FALSE(putJSONNumber(out, "1e999", d)) << d;
    EXPECT_EQ(0u, out.size);
  }
}

TEST(JSONStrings, DecodedOnReadingAndEscapedOnWriting) {
  struct Case {
    std::string_view in, want;
  };
  const Case cases[] = {
      {R"("plain")", R"("plain")"},
      {R"("\"\\\/\b\f\n\r\t")", R"("\"\\/\b\f\n\r\t")"},
      {R"("\u0000\u001B\u001f\u007f")", "\"\\u0000\\u001b\\u001f\x7f\""},
      {R"("<a href='x'>&amp;</a>")", R"("\u003ca href='x'\u003e\u0026amp;\u003c/a\u003e")"},
      {R"("\u003C\u003e\u0026")", R"("\u003c\u003e\u0026")"},
      {R"("a\tb\u2028c")", R"("a\tb\u2028c")"},
      {"\"\xE2\x80\xA8\xE2\x80\xA9\"", R"("\u2028\u2029")"},  // raw line and paragraph separators
      {R"("\u00e9\/x")", "\"\xC3\xA9/x\""},
      {R"("\ud83d\ude00")", "\"\xF0\x9F\x98\x80\""},
      {R"("\uD83D\uDE00")", "\"\xF0\x9F\x98\x80\""},
      {R"("\ud800")", "\"\xEF\xBF\xBD\""},
      {R"("\udc00")", "\"\xEF\xBF\xBD\""},
      // The four surrogate boundaries, alone and in pairs.
      {R"("\uD800")", "\"\xEF\xBF\xBD\""},
      {R"("\uDBFF")", "\"\xEF\xBF\xBD\""},
      {R"("\uDC00")", "\"\xEF\xBF\xBD\""},
      {R"("\uDFFF")", "\"\xEF\xBF\xBD\""},
      {R"("\ud800\udc00")", "\"\xF0\x90\x80\x80\""},      // U+10000
      {R"("\ud800\udfff")", "\"\xF0\x90\x8F\xBF\""},      // U+103FF
      {R"("\udbff\udc00")", "\"\xF4\x8F\xB0\x80\""},      // U+10FC00
      {R"("\udbff\udfff")", "\"\xF4\x8F\xBF\xBF\""},      // U+10FFFF
      {R"("\ud83c\udfff")", "\"\xF0\x9F\x8F\xBF\""},      // U+1F3FF
      {R"("\uDBFF\uDFFFx")", "\"\xF4\x8F\xBF\xBFx\""},
      {R"("\ud800\udbff")", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},  // two highs
      {R"("\udbff\ue000")", "\"\xEF\xBF\xBD\xEE\x80\x80\""},  // just above the lows
      {R"("\udbff\ud7ff")", "\"\xEF\xBF\xBD\xED\x9F\xBF\""},  // just below the highs
      {R"("\udfff\ud800")", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},  // pair in the wrong order
      {R"("\ud800\u0041")", "\"\xEF\xBF\xBD" "A\""},   // the second escape decoded by itself
      {R"("\ud800\ud800")", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {R"("\ud800\n")", "\"\xEF\xBF\xBD\\n\""},
      {R"("\ude00\ud83d")", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},  // pair in the wrong order
      {"\"x\xFFy\"", "\"x\xEF\xBF\xBDy\""},
      {"\"\x80\"", "\"\xEF\xBF\xBD\""},                                    // stray continuation byte
      {"\"\xC0\xAF\"", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},                    // overlong form
      {"\"\xED\xA0\x80\"", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},    // encoded surrogate
      {"\"\xE2\x82\"", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},                    // cut short by the quote
      {"\"\xF4\x90\x80\x80\"", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // above U+10FFFF
      {"\"\xEF\xBF\xBD\xF0\x9F\x98\x80\"", "\"\xEF\xBF\xBD\xF0\x9F\x98\x80\""},  // valid UTF-8 unchanged
      {"\"a\\u0041\xFF\"", "\"aA\xEF\xBF\xBD\""},  // escape and bad byte together
  };
  for (const Case& c : cases) EXPECT_EQ(c.want, rewrite(c.in)) << c.in;
}

// Plain runs are skipped a word at a time: a special byte must be seen at
// every position inside and across words.
TEST(JSONStrings, SpecialBytesAreFoundAtEveryPosition) {
  struct Case {
    std::string_view in, want;  // the byte as read in a string, as written
  };
  const Case cases[] = {
      {"\\\"", "\\\""}, {"\\\\", "\\\\"}, {"<", "\\u003c"}, {">", "\\u003e"}, {"&", "\\u0026"},
      {"\\u0001", "\\u0001"}, {"\xC3\xA9", "\xC3\xA9"}, {"\xFF", "\xEF\xBF\xBD"}, {"\xE2\x80\xA8", "\\u2028"},
      {"\x7F", "\x7F"},
  };
  for (const Case& c : cases) {
    for (std::size_t position = 0; position < 20; ++position) {
      const std::string before(position, 'a'), after(19 - position, 'b');
      const std::string in = "\"" + before + std::string(c.in) + after + "\"";
      EXPECT_EQ("\"" + before + std::string(c.want) + after + "\"", rewrite(in)) << in;
    }
  }
  EXPECT_EQ("ERROR: " + std::string(jsonUnexpectedEnd), rewrite("\"aaaaaaaaaaaaaaaa"));
  EXPECT_EQ("ERROR: control character byte 0x01 inside a string", rewrite("\"aaaaaaaaaa\x01" "aaaaaaa\""));
}

TEST(JSONStrings, WriterReplacesBytesThatAreNotUTF8) {
  byteBlocks out;
  putJSONString(out, "a\xFF\xE2\x80\xA8\xC3");
  std::vector<std::string_view> pieces;
  heldPieces(out, pieces);
  ASSERT_EQ(1u, pieces.size());
  EXPECT_EQ(R"("a\ufffd\u2028\ufffd")", pieces[0]);
}

// A string decoded for a caller that writes most of it back as the tool
// wrote it: escapes resolved as the reader resolves them, every other byte
// kept, and each byte traced to where it came from.
TEST(JSONStrings, DecodedKeepingTheBytesTheToolWrote) {
  struct Case {
    std::string_view raw, want;
    std::vector<std::uint32_t> rawAt;
  };
  const std::vector<Case> cases = {
      {"plain", "plain", {0, 1, 2, 3, 4, 5}},
      {R"(\"\\\/\b\f\n\r\t)", "\"\\/\b\f\n\r\t", {0, 2, 4, 6, 8, 10, 12, 14, 16}},
      {R"(a\u00e9b)", "a\xC3\xA9" "b", {0, 1, 1, 7, 8}},
      {R"(\ud83d\ude00!)", "\xF0\x9F\x98\x80!", {0, 0, 0, 0, 12, 13}},
      {R"(\ud800\u0041)", "\xEF\xBF\xBD" "A", {0, 0, 0, 6, 12}},  // a lone high, then an escape by itself
      {R"(\udc00x)", "\xEF\xBF\xBDx", {0, 0, 0, 6, 7}},
      {"caf\xE9 \xFF\x80", "caf\xE9 \xFF\x80", {0, 1, 2, 3, 4, 5, 6, 7}},  // not UTF-8: kept, not replaced
      {"", "", {0}},
  };
  std::string text;
  std::vector<std::uint32_t> rawAt;
  for (const Case& c : cases) {
    decodeJSONStringKeepingBytes(c.raw, text, rawAt);
    EXPECT_EQ(c.want, text) << c.raw;
    EXPECT_EQ(c.rawAt, rawAt) << c.raw;
  }
}

// Where the reader says a string stands, and the text it gives, agree with
// the keeping decoder wherever the bytes are valid UTF-8.
TEST(JSONStrings, StringsAreFoundWhereTheyStand) {
  const std::string_view text = R"( {"a\u0062" : [1, "x\/y\n", "\ud83d\ude00"], "": "é"} )";
  jsonReader r;
  feedJSON(r, text);
  endJSONInput(r);
  std::vector<std::string> found;
  std::string decoded;
  std::vector<std::uint32_t> rawAt;
  for (jsonToken t; (t = nextJSONToken(r)) != jsonToken::end;) {
    ASSERT_NE(jsonToken::failed, t) << r.error.description;
    if (t != jsonToken::name && t != jsonToken::string) continue;
    const std::string_view raw = text.substr(r.stringBegin, r.stringEnd - r.stringBegin);
    found.emplace_back(raw);
    decodeJSONStringKeepingBytes(raw.substr(1, raw.size() - 2), decoded, rawAt);
    EXPECT_EQ(r.text, decoded) << raw;
  }
  const std::vector<std::string> want = {R"("a\u0062")", R"("x\/y\n")", R"("\ud83d\ude00")", R"("")", R"("é")"};
  EXPECT_EQ(want, found);
}

// Text put back into a string: only what JSON requires is escaped.
TEST(JSONStrings, TextPutBackWithOnlyTheEscapesJSONRequires) {
  std::string out;
  appendJSONStringText(out, "C:\\a \"b\"\n\t\x01\x1f<&>\x7f\xC3\xA9\xFF\xE2\x80\xA8/");
  EXPECT_EQ("C:\\\\a \\\"b\\\"\\n\\t\\u0001\\u001f<&>\x7f\xC3\xA9\xFF\xE2\x80\xA8/", out);
}

TEST(JSONObjects, WrittenSortedByNameBytesWithTheLastOfEqualNames) {
  struct Case {
    std::string_view in, want;
  };
  const Case cases[] = {
      {R"({"b":1,"a":2})", R"({"a":2,"b":1})"},
      {"{\"b\":0,\"B\":0,\"_\":0,\"\xC3\xA9\":0,\"<\":0}", "{\"\\u003c\":0,\"B\":0,\"_\":0,\"b\":0,\"\xC3\xA9\":0}"},
      {R"({"a":1,"a":2})", R"({"a":2})"},
      {R"({"a":1,"\u0061":2})", R"({"a":2})"},
      {R"({"ab":1,"a":2,"":3})", R"({"":3,"a":2,"ab":1})"},  // a prefix comes first
      {R"({"a":1,"b":2,"a":3,"b":4,"a":5})", R"({"a":5,"b":4})"},
      {R"({"z":1,"\u00e9":2})", "{\"z\":1,\"\xC3\xA9\":2}"},  // bytes compared unsigned
      {R"({"k":{"y":1,"x":2},"j":[{"b":1,"a":2}]})", R"({"j":[{"a":2,"b":1}],"k":{"x":2,"y":1}})"},
      {" {\n  \"a\" : [ 1 , true , null ] ,\n  \"b\" : { }\n}\n", R"({"a":[1,true,null],"b":{}})"},
      // Objects repeating the names of the one before reuse its order.
      {R"([{"b":1,"a":2,"b":3},{"b":4,"a":5,"b":6},{"a":7,"b":8},{"b":9,"a":0}])",
       R"([{"a":2,"b":3},{"a":5,"b":6},{"a":7,"b":8},{"a":0,"b":9}])"},
      {R"([{"b":1,"a":2},{},{"c":3},{"b":1,"a":2},{"b":1,"c":2}])", R"([{"a":2,"b":1},{},{"c":3},{"a":2,"b":1},{"b":1,"c":2}])"},
      // Same sizes as the object before, other names: its order must not be reused.
      {R"([{"b":1,"a":2},{"":3,"ba":4}])", R"([{"a":2,"b":1},{"":3,"ba":4}])"},
      {"{}", "{}"},
      {"[]", "[]"},
      {"null", "null"},
      {"false", "false"},
      {"5", "5"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.want, rewrite(c.in)) << c.in;
}

TEST(JSONObjects, LargeObjectsAreSortedToo) {
  std::string in = "[{", want = "[{";
  for (int i = 99; i >= 0; --i) in += (i < 99 ? ",\"" : "\"") + std::to_string(i) + "\":" + std::to_string(i);
  in += ",\"5\":true},{\"b\":1,\"a\":2}]";
  for (int i : {0, 1, 10, 11}) want += (i > 0 ? ",\"" : "\"") + std::to_string(i) + "\":" + std::to_string(i);
  const std::string written = rewrite(in);
  EXPECT_EQ(want, written.substr(0, want.size()));
  EXPECT_NE(std::string::npos, written.find(",\"5\":true,"));
  EXPECT_EQ(R"(,"99":99},{"a":2,"b":1}])", written.substr(written.size() - 24));
}

// Structural equality with object semantics: members as a map in which the
// last of equal names counts.
bool sameValue(const jsonValue& a, const jsonValue& b) {
  if (kindOf(a) != kindOf(b)) return false;
  switch (kindOf(a)) {
    case jsonKind::null: return true;
    case jsonKind::boolean: return booleanOf(a) == booleanOf(b);
    case jsonKind::number:
      return numberOf(a) == numberOf(b) && std::signbit(numberOf(a)) == std::signbit(numberOf(b));
    case jsonKind::string: return textOf(a) == textOf(b);
    case jsonKind::array: {
      if (elementsOf(a).size() != elementsOf(b).size()) return false;
      for (std::size_t i = 0; i < elementsOf(a).size(); ++i) {
        if (!sameValue(elementsOf(a)[i], elementsOf(b)[i])) return false;
      }
      return true;
    }
    case jsonKind::object: {
      std::map<std::string_view, const jsonValue*> x, y;
      for (const jsonMember& m : membersOf(a)) x[textOf(m.name)] = &m.value;
      for (const jsonMember& m : membersOf(b)) y[textOf(m.name)] = &m.value;
      if (x.size() != y.size()) return false;
      for (auto i = x.begin(), j = y.begin(); i != x.end(); ++i, ++j) {
        if (i->first != j->first || !sameValue(*i->second, *j->second)) return false;
      }
      return true;
    }
  }
  return false;
}

TEST(JSONRoundTrip, WrittenFormReadsBackToTheSameTree) {
  const std::uint64_t seed = testSeed();
  SCOPED_TRACE(seedTrace(seed));
  randomJSON generator(seed);
  std::mt19937_64 random(seed);
  for (int i = 0; i < 3000; ++i) {
    const std::string text = generator.document();
    const oracle::jsonReadResult first = oracle::readJSON(text);
    ASSERT_TRUE(first.ok) << first.error.description << " in " << text;
    std::string written;
    ASSERT_TRUE(oracle::writeJSON(first.document.root, written));
    ASSERT_EQ(written, rewriteInPieces(text, randomCuts(text.size(), random))) << text;
    const oracle::jsonReadResult second = oracle::readJSON(written);
    ASSERT_TRUE(second.ok) << written;
    ASSERT_TRUE(sameValue(first.document.root, second.document.root)) << text << "\n" << written;
    ASSERT_EQ(written, rewriteInPieces(written, randomCuts(written.size(), random)));
  }
}

}  // namespace
}  // namespace tarq
