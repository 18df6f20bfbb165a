#include "json/json.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

#include "json/json_rewriter.h"
#include "random_json.h"
#include "test_seed.h"

namespace tarq {
namespace {

// The streaming rewriter with every string kept as it is; a failure gives
// "ERROR: ", the description and its offset.
std::string rewriteStreaming(std::string_view text) {
  jsonRewriter rw = startJSONRewriting(text);
  std::string_view decoded;
  while (rewriteUntilString(rw, decoded)) rewriteString(rw, decoded);
  if (rw.cursor.failed) return "ERROR: " + rw.cursor.error.description + " at " + std::to_string(rw.cursor.error.offset);
  return finishJSONRewriting(rw, std::string(text));
}

std::string throughTheTree(std::string_view text) {
  const jsonReadResult read = readJSON(text);
  if (!read.ok) return "ERROR: " + read.error.description + " at " + std::to_string(read.error.offset);
  std::string out;
  if (!writeJSON(read.document.root, out)) return "WRITE FAILED";
  return out;
}

// Reads and writes again; a failed read gives "ERROR: " and the
// description. The streaming rewriter must give the same.
std::string rewrite(std::string_view text) {
  const std::string fromTree = throughTheTree(text);
  EXPECT_EQ(fromTree, rewriteStreaming(text)) << "streaming: " << text.substr(0, 80);
  return fromTree.starts_with("ERROR: ") ? fromTree.substr(0, fromTree.rfind(" at ")) : fromTree;
}

TEST(JSONReader, TextEndingBeforeAValueIsCompleteIsUnexpectedEnd) {
  const std::string_view cases[] = {
      "", " \t\r\n", "[", "[1", "[1,", "[[]", "{", "{\"a\"", "{\"a\":", "{\"a\":1", "{\"a\":1,",
      "\"abc", "\"a\\", "\"\\u", "\"\\u12", "\"\\ud83d\\ude0", "tru", "nul", "f", "-", "1.", "1e", "1e+",
      "-0.5E-", "[\"\xE2\x82",  // a multi-byte sequence cut short by the end of the text
  };
  for (std::string_view text : cases) {
    const jsonReadResult read = readJSON(text);
    EXPECT_FALSE(read.ok) << text;
    EXPECT_EQ(jsonUnexpectedEnd, read.error.description) << text;
    EXPECT_EQ(throughTheTree(text), rewriteStreaming(text)) << text;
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
    const jsonReadResult read = readJSON(c.text);
    ASSERT_FALSE(read.ok) << c.text;
    EXPECT_NE(jsonUnexpectedEnd, read.error.description) << c.text;
    EXPECT_EQ(std::string::npos, read.error.description.find_first_of("\r\n")) << c.text;
    EXPECT_EQ(c.offset, read.error.offset) << c.text << ": " << read.error.description;
    EXPECT_EQ(throughTheTree(c.text), rewriteStreaming(c.text)) << c.text;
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
  EXPECT_NE(jsonUnexpectedEnd, readJSON(nested(10000, "{\"a\":", "{}", "}")).error.description);
  EXPECT_EQ("ERROR", rewrite(nested(10001, "[", "", "]")).substr(0, 5));
  EXPECT_EQ("ERROR", rewrite(std::string(10000, '[')).substr(0, 5));
  const jsonReadResult tooDeep = readJSON(nested(10001, "[", "", "]"));
  ASSERT_FALSE(tooDeep.ok);
  EXPECT_NE(jsonUnexpectedEnd, tooDeep.error.description);
  // Cut short but too deep already: the depth is what is reported.
  EXPECT_NE(jsonUnexpectedEnd, readJSON(std::string(10001, '[')).error.description);
  EXPECT_EQ(jsonUnexpectedEnd, readJSON(std::string(10000, '[')).error.description);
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
      {"999999999999999999999", "1e+21"},
      {"1.5e300", "1.5e+300"},
      {"9007199254740993", "9007199254740992"},  // ties to even
      {"12345678901234567890", "12345678901234567000"},
      {"18446744073709551616", "18446744073709552000"},
      {"123456789012345678901234", "1.2345678901234569e+23"},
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

TEST(JSONWriter, NonFiniteNumbersFail) {
  for (double d : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                   std::numeric_limits<double>::quiet_NaN()}) {
    jsonValue value;
    setKind(value, jsonKind::number);
    value.number = d;
    std::string out;
    EXPECT_FALSE(writeJSON(value, out)) << d;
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
  const jsonReadResult cut = readJSON("\"aaaaaaaaaaaaaaaa");
  EXPECT_EQ(jsonUnexpectedEnd, cut.error.description);
  EXPECT_FALSE(readJSON("\"aaaaaaaaaa\x01" "aaaaaaa\"").ok);
}

TEST(JSONStrings, WriterReplacesBytesThatAreNotUTF8) {
  std::string out;
  appendJSONString("a\xFF\xE2\x80\xA8\xC3", out);
  EXPECT_EQ(R"("a\ufffd\u2028\ufffd")", out);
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

TEST(JSONDocument, KeepsMembersInTextOrderWithDuplicates) {
  const jsonReadResult read = readJSON(R"({"b":1,"a":"x","b":[null,true]})");
  ASSERT_TRUE(read.ok);
  const jsonValue& root = read.document.root;
  ASSERT_EQ(jsonKind::object, kindOf(root));
  const std::span<const jsonMember> members = membersOf(root);
  ASSERT_EQ(3u, members.size());
  EXPECT_EQ("b", textOf(members[0].name));
  EXPECT_EQ(1.0, numberOf(members[0].value));
  EXPECT_EQ("a", textOf(members[1].name));
  EXPECT_EQ("x", textOf(members[1].value));
  ASSERT_EQ(jsonKind::array, kindOf(members[2].value));
  const std::span<const jsonValue> elements = elementsOf(members[2].value);
  ASSERT_EQ(2u, elements.size());
  EXPECT_EQ(jsonKind::null, kindOf(elements[0]));
  EXPECT_TRUE(booleanOf(elements[1]));
}

TEST(JSONDocument, ReplacedTextsSurviveMovingTheDocument) {
  jsonReadResult read = readJSON(R"({"name":"value","other":["a\nb"]})");
  ASSERT_TRUE(read.ok);
  jsonDocument document = std::move(read.document);
  std::span<jsonMember> members = membersOf(document.root);
  replaceText(document, members[0].name, "zz");
  replaceText(document, members[0].value, "<new>");
  replaceText(document, elementsOf(members[1].value)[0], "");
  jsonDocument moved = std::move(document);
  std::string out;
  ASSERT_TRUE(writeJSON(moved.root, out));
  EXPECT_EQ(R"({"other":[""],"zz":"\u003cnew\u003e"})", out);
}

TEST(JSONDocument, SizesBeyondTheValueFieldAreKeptAside) {
  jsonArena arena;
  static const char text[] = "abc";
  for (std::size_t size : {std::size_t{3}, jsonLargeSizeFrom - 1, jsonLargeSizeFrom, std::size_t{1} << 40}) {
    jsonValue value;
    setKind(value, jsonKind::string);
    setPayload(arena, value, text, size);  // the bytes behind text are never read here
    EXPECT_EQ(jsonKind::string, kindOf(value)) << size;
    EXPECT_EQ(size, textOf(value).size());
    EXPECT_EQ(text, textOf(value).data());
  }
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
      if (sizeOf(a) != sizeOf(b)) return false;
      for (std::size_t i = 0; i < sizeOf(a); ++i) {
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
  for (int i = 0; i < 3000; ++i) {
    const std::string text = generator.document();
    const jsonReadResult first = readJSON(text);
    ASSERT_TRUE(first.ok) << "seed " << seed << ": " << first.error.description << " in " << text;
    std::string written;
    ASSERT_TRUE(writeJSON(first.document.root, written)) << "seed " << seed;
    ASSERT_EQ(written, rewriteStreaming(text)) << "seed " << seed << ": " << text;
    const jsonReadResult second = readJSON(written);
    ASSERT_TRUE(second.ok) << "seed " << seed << ": " << written;
    ASSERT_TRUE(sameValue(first.document.root, second.document.root))
        << "seed " << seed << "\n" << text << "\n" << written;
    std::string again;
    ASSERT_TRUE(writeJSON(second.document.root, again));
    ASSERT_EQ(written, again) << "seed " << seed;
  }
}

}  // namespace
}  // namespace tarq
