#include "output/output_translation.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <random>

#include "cuts.h"
#include "json_tree.h"
#include "paths/windows_path.h"
#include "random_json.h"
#include "relay_pieces.h"
#include "test_seed.h"

namespace tarq {
namespace {

// The string rule with the mapping list prepared for it; the oracle's
// must give the same text.
bool stringRule(std::string_view text, const std::vector<pathMapping>& list, std::string& hostPath) {
  const bool translated = translateContainerPath(text, prepareContainerPathRule(list), hostPath);
  EXPECT_EQ(oracle::hostFormOf(text, list), translated ? hostPath : std::string(text)) << text;
  return translated;
}

const std::vector<pathMapping> mappings = {
    {"C:\\docs", "/workspace"},
    {"C:\\other", "/tarq-host/1"},
};

TEST(StringRule, ContainerPathsBecomeCleanedHostPaths) {
  struct Case {
    std::string_view in, want;
  };
  const Case cases[] = {
      {"/workspace", "C:\\docs"},
      {"/workspace/", "C:\\docs"},
      {"/workspace/a.md", "C:\\docs\\a.md"},
      {"/workspace/sub/../x.md", "C:\\docs\\x.md"},
      {"/workspace//a.md", "C:\\docs\\a.md"},
      {"/workspace/./a.md", "C:\\docs\\a.md"},
      {"/workspace/../x", "C:\\x"},  // cleaning may lead out of the host folder
      {"/workspace/../../..", "C:\\"},
      {"/workspace/a\\b", "C:\\docs\\a\\b"},
      {"/workspace/a/b/", "C:\\docs\\a\\b"},
      {"/workspace2/x", "/workspace2/x"},
      {"/Workspace/a.md", "/Workspace/a.md"},
      {"/tarq-host/1/d.md", "C:\\other\\d.md"},
      {"/tarq-host/1", "C:\\other"},
      {"/tarq-host/10/x", "/tarq-host/10/x"},  // no mapping /tarq-host/10; /tarq-host/1 not followed by "/"
      {"see /workspace/a.md", "see /workspace/a.md"},
      {"", ""},
      {"/", "/"},
      {"workspace/a", "workspace/a"},
  };
  for (const Case& c : cases) {
    std::string got(c.in);
    stringRule(c.in, mappings, got);
    EXPECT_EQ(c.want, got) << c.in;
  }
}

TEST(StringRule, FirstMatchingMappingWins) {
  const std::vector<pathMapping> nested = {{"C:\\root", "/workspace"}, {"D:\\x", "/workspace/sub"}};
  std::string got;
  ASSERT_TRUE(stringRule("/workspace/sub/a", nested, got));
  EXPECT_EQ("C:\\root\\sub\\a", got);
}

// A host that ends in a separator takes the rest without a second one: a
// lone "\" must not turn into the start of a share name.
TEST(StringRule, HostEndingInASeparator) {
  struct Case {
    std::string_view host, in, want;
  };
  const Case cases[] = {
      {"\\", "/workspace/a.md", "\\a.md"},
      {"\\", "/workspace//a.md", "\\a.md"},
      {"\\", "/workspace/", "\\"},
      {"\\", "/workspace", "\\"},
      {"\\", "/workspace/../x", "\\x"},
      {"\\", "/workspace/a\\b", "\\a\\b"},
      {"C:\\", "/workspace//a.md", "C:\\a.md"},
      {"\\\\srv\\share\\", "/workspace/a.md", "\\\\srv\\share\\a.md"},
      {"\\\\srv\\share", "/workspace//a.md", "\\\\srv\\share\\a.md"},
  };
  for (const Case& c : cases) {
    std::string got;
    ASSERT_TRUE(stringRule(c.in, {{std::string(c.host), "/workspace"}}, got)) << c.in;
    EXPECT_EQ(c.want, got) << c.host << " " << c.in;
  }
}

TEST(StringRule, DriveRootHost) {
  std::string got;
  ASSERT_TRUE(stringRule("/workspace/a.md", {{"C:\\", "/workspace"}}, got));
  EXPECT_EQ("C:\\a.md", got);
  ASSERT_TRUE(stringRule("/workspace", {{"C:\\", "/workspace"}}, got));
  EXPECT_EQ("C:\\", got);
}

// The join skips cleaning when it cannot change anything; it must agree
// with cleaning the joined text in every case.
TEST(StringRule, AgreesWithCleaningTheJoinedText) {
  const std::uint64_t seed = testSeed();
  SCOPED_TRACE(seedTrace(seed));
  std::mt19937_64 random(seed);
  const std::string_view hosts[] = {"C:\\docs", "C:\\", "\\\\srv\\share", "\\\\srv\\share\\x", "\\\\?\\C:\\x",
                                    "C:\\a\\..\\b", "docs", ".", "C:", "C:docs", "C:\\docs\\"};
  const std::string_view pieces[] = {"/", "/", "\\", "a", "b.md", ".", "..", ":", "c:", " ", "..."};
  for (int i = 0; i < 20000; ++i) {
    const std::string_view host = hosts[random() % std::size(hosts)];
    std::string path = "/workspace";
    for (int n = static_cast<int>(random() % 6); n > 0; --n) path += pieces[random() % std::size(pieces)];
    std::string got;
    const bool translated = stringRule(path, {{std::string(host), "/workspace"}}, got);
    if (path.size() > 10 && path[10] != '/') {  // not below the container path
      ASSERT_FALSE(translated) << "host " << host << ", path " << path;
      continue;
    }
    std::string joined(host);
    for (char c : std::string_view(path).substr(10)) joined.push_back(c == '/' ? '\\' : c);
    ASSERT_TRUE(translated) << "host " << host << ", path " << path;
    ASSERT_EQ(cleanPath(joined), got) << "host " << host << ", path " << path;
  }
}

std::string lf(std::string_view text) { return std::string(text) + "\n"; }

std::string nestedArrays(std::size_t depth, std::string_view inner) {
  return std::string(depth, '[') + std::string(inner) + std::string(depth, ']');
}

// The bytes written for the captured output: the same whole, a byte at a
// time and in random pieces, and the same as the oracle's.
std::string translated(std::string_view captured, const std::vector<pathMapping>& list) {
  const std::uint64_t seed = testSeed();
  std::mt19937_64 random(seed);
  const std::string whole = relayedInPieces(captured, list, wholeText(captured.size()));
  EXPECT_EQ(oracle::translateThroughTheTree(captured, list), whole) << captured.substr(0, 80);
  if (captured.size() <= 4096) {
    EXPECT_EQ(whole, relayedInPieces(captured, list, everyByte(captured.size()))) << captured.substr(0, 80);
  }
  EXPECT_EQ(whole, relayedInPieces(captured, list, randomCuts(captured.size(), random)))
      << seedTrace(seed) << ": " << captured.substr(0, 80);
  return whole;
}

TEST(OutputTranslation, CapturedBytesToWrittenBytes) {
  struct Case {
    std::string in, want;
  };
  const Case cases[] = {
      {lf(R"({"/workspace/a.md":[{"at":3,"note":"x < y & z"}]})"),
       lf(R"({"C:\\docs\\a.md":[{"at":3,"note":"x \u003c y \u0026 z"}]})")},
      {R"(["/workspace"])", lf(R"(["C:\\docs"])")},
      {R"(["/workspace/"])", lf(R"(["C:\\docs"])")},
      {R"(["/workspace2/x"])", lf(R"(["/workspace2/x"])")},
      {R"(["/tarq-host/1/d.md"])", lf(R"(["C:\\other\\d.md"])")},
      {R"(["/tarq-host/10/x"])", lf(R"(["/tarq-host/10/x"])")},
      {R"(["/workspace/sub/../x.md"])", lf(R"(["C:\\docs\\x.md"])")},
      {R"(["see /workspace/a.md"])", lf(R"(["see /workspace/a.md"])")},
      {R"(["\/workspace\/a.md"])", lf(R"(["C:\\docs\\a.md"])")},
      {R"("/workspace/a.md")", lf(R"("C:\\docs\\a.md")")},
      {R"({"b":1,"a":2})", lf(R"({"a":2,"b":1})")},
      {"{\"b\":0,\"B\":0,\"_\":0,\"\xC3\xA9\":0,\"<\":0}", lf("{\"\\u003c\":0,\"B\":0,\"_\":0,\"b\":0,\"\xC3\xA9\":0}")},
      {R"({"a":1,"a":2})", lf(R"({"a":2})")},
      {R"({"a":1,"\u0061":2})", lf(R"({"a":2})")},
      {"[1.0, 1e21, 1e-7, 12345678901234567890, -0]", lf("[1,1e+21,1e-7,12345678901234567890,-0]")},
      {"[9007199254740993, 1734250000123456789, 12345678901234567890.0]",
       lf("[9007199254740993,1734250000123456789,12345678901234567000]")},
      {"[1e-400,-1e-400]", lf("[0,-0]")},
      {"[1e400]", "[1e400]"},  // reading fails: unchanged, no line feed added
      {"{}", lf("{}")},
      {"[]", lf("[]")},
      {"null", lf("null")},
      {"true", lf("true")},
      {"5", lf("5")},
      {"{\n  \"b\": [\n    1,\n    \"/workspace/x\"\n  ],\n  \"a\": {}\n}\n", lf(R"({"a":{},"b":[1,"C:\\docs\\x"]})")},
      {"{\"a\":1}\r\n", lf(R"({"a":1})")},
      {"plain text output\n", "plain text output\n"},
      {"{\"a\":1}\n{\"b\":2}\n", "{\"a\":1}\n{\"b\":2}\n"},  // two values: unchanged
      {"[1}", "[1}"},  // closers that do not match their opener: unchanged
      {"{\"a\":1]", "{\"a\":1]"},
      {"[{\"a\":[\"/workspace\"}]}", "[{\"a\":[\"/workspace\"}]}"},
      {"\n", "\n"},
      {"   ", "   "},
      {"\xEF\xBB\xBF[\"/workspace/a.md\"]", "\xEF\xBB\xBF[\"/workspace/a.md\"]"},  // byte order mark
      {"[\"a\tb\"]", "[\"a\tb\"]"},  // raw tab inside a string
      {R"(["a\tb\u2028c"])", lf(R"(["a\tb\u2028c"])")},
      {"[\"a\xE2\x80\xA8" "b\"]", lf(R"(["a\u2028b"])")},
      {R"(["\u00e9\/x"])", lf("[\"\xC3\xA9/x\"]")},
      {R"(["\ud83d\ude00"])", lf("[\"\xF0\x9F\x98\x80\"]")},
      {R"(["\ud800"])", lf("[\"\xEF\xBF\xBD\"]")},
      {"[\"x\xFFy\"]", lf("[\"x\xEF\xBF\xBDy\"]")},
      {nestedArrays(10000, R"("/workspace")"), lf(nestedArrays(10000, R"("C:\\docs")"))},
      {nestedArrays(10001, R"("/workspace")"), nestedArrays(10001, R"("/workspace")")},
      // Names that meet after translation keep the member standing later.
      {R"({"/workspace/a.md":1,"/workspace/./a.md":2})", lf(R"({"C:\\docs\\a.md":2})")},
      {R"({"C:\\docs\\a.md":1,"/workspace/a.md":2})", lf(R"({"C:\\docs\\a.md":2})")},
      {R"({"/workspace/a.md":1,"C:\\docs\\a.md":2})", lf(R"({"C:\\docs\\a.md":2})")},
      {R"({"/workspace/b":1,"/tarq-host/1/a":2,"/workspace":3})",
       lf(R"({"C:\\docs":3,"C:\\docs\\b":1,"C:\\other\\a":2})")},
  };
  for (const Case& c : cases) EXPECT_EQ(c.want, translated(c.in, mappings)) << c.in.substr(0, 80);
}

// Reading, translating, writing and freeing 10000 levels fit in a 1 MiB
// stack, the size of the proxy's main thread on Windows.
TEST(OutputTranslation, DeepestNestingOnASmallStack) {
  struct job {
    std::string in, out;
  };
  std::string objects;
  for (int i = 0; i < 5000; ++i) objects += "[{\"/workspace/a\":";
  objects += "1";
  for (int i = 0; i < 5000; ++i) objects += "}]";
  // Every object reordered, most of them only in the final copy.
  std::string reordered;
  for (int i = 0; i < 5000; ++i) reordered += "{\"z\":0,\"/workspace/a\":[";
  reordered += "1";
  for (int i = 0; i < 5000; ++i) reordered += "]}";
  for (std::string in : {nestedArrays(10000, R"("/workspace")"), objects, reordered}) {
    job j{in, {}};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, std::size_t{1} << 20);
    pthread_t thread;
    auto run = [](void* argument) -> void* {
      job& j = *static_cast<job*>(argument);
      j.out = relayedInPieces(j.in, mappings, wholeText(j.in.size()));
      return nullptr;
    };
    ASSERT_EQ(0, pthread_create(&thread, &attributes, run, &j));
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
    const std::string want = oracle::translateThroughTheTree(in, mappings);
    ASSERT_EQ('\n', want.back());
    EXPECT_EQ(want, j.out);
  }
}

TEST(OutputTranslation, DriveRootHost) {
  EXPECT_EQ(lf(R"(["C:\\a.md"])"), translated(R"(["/workspace/a.md"])", {{"C:\\", "/workspace"}}));
  EXPECT_EQ(lf(R"(["\\a.md"])"), translated(R"(["/workspace/a.md"])", {{"\\", "/workspace"}}));
}

// A near miss of a valid text: cut short, or one byte replaced, inserted
// or removed.
std::string damaged(std::string text, std::mt19937_64& random) {
  static const char bytes[] = {'"', '\\', '{', '}', '[', ']', ',', ':', ' ', '\n', '0', '1', 'e', '.', '-',
                               '+', 'u', 'n', 'x', '/', '\0', '\x1f', '\x80', '\xbf', '\xff'};
  if (text.empty()) return text;
  const std::size_t at = random() % text.size();
  const char byte = bytes[random() % std::size(bytes)];
  switch (random() % 4) {
    case 0: text.resize(at); break;
    case 1: text[at] = byte; break;
    case 2: text.insert(at, 1, byte); break;
    default: text.erase(at, 1); break;
  }
  return text;
}

// The text nested in arrays and in objects whose members must be reordered
// at every level once their names are translated.
std::string nestedAround(const std::string& text, std::size_t depth, std::mt19937_64& random) {
  std::string out;
  std::string closers;
  for (std::size_t i = 0; i < depth; ++i) {
    const bool isObject = random() % 2 == 0;
    out += isObject ? R"({"z":0,"/workspace/d":)" : "[";
    closers.push_back(isObject ? '}' : ']');
  }
  out += text;
  out.append(closers.rbegin(), closers.rend());
  return out;
}

// The translation, fed in pieces, gives the same bytes as the tree path on
// valid and invalid texts alike, with several mapping lists; and
// translating its output again with no mappings changes nothing.
TEST(OutputTranslation, AgreesWithTheTreePath) {
  const std::vector<pathMapping> lists[] = {
      mappings,
      {{"\\\\srv\\share\\proj", "/workspace"},
       {"D:\\", "/tarq-host/1"},
       {"C:\\Program Files\\x", "/tarq-host/2"},
       {"C:\\docs", "/tarq-host/3"}},
      {{"\\", "/workspace"}, {"C:\\other", "/tarq-host/1"}},  // a rooted root
  };
  const std::uint64_t seed = testSeed();
  SCOPED_TRACE(seedTrace(seed));
  randomJSON generator(seed);
  std::mt19937_64 random(seed);
  for (int i = 0; i < 6000; ++i) {
    std::string text = generator.document();
    if (i % 3 == 1) text = damaged(text, random);
    if (i % 150 == 7) text = nestedAround(text, 9990 + random() % 12, random);
    for (const std::vector<pathMapping>& list : lists) {
      const std::string streamed = relayedInPieces(text, list, randomCuts(text.size(), random));
      ASSERT_EQ(oracle::translateThroughTheTree(text, list), streamed) << text.substr(0, 300);
      if (streamed != text) {
        ASSERT_EQ(streamed, relayedInPieces(streamed, {}, randomCuts(streamed.size(), random))) << text.substr(0, 300);
      }
    }
  }
}

// The top-level object is reordered last, into the captured buffer when it
// has room; otherwise (a compact text whose output grows) apart from it.
TEST(OutputTranslation, TopLevelObjectReorderedWithOrWithoutRoomInTheCapture) {
  struct Case {
    std::string in, want;
  };
  const Case cases[] = {
      {"{\n  \"b\": 1,\n  \"a\": 2\n}\n", lf(R"({"a":2,"b":1})")},
      {R"({"b":"<<<<","a":"&"})", lf(R"({"a":"\u0026","b":"\u003c\u003c\u003c\u003c"})")},
      {R"({"/tarq-host/1":1,"/workspace/x":2,"/workspace/x":3})", lf(R"({"C:\\docs\\x":3,"C:\\other":1})")},
      {R"({"b":{"d":1,"c":2},"a":[{"f":1,"e":2}]} )", lf(R"({"a":[{"e":2,"f":1}],"b":{"c":2,"d":1}})")},
  };
  for (const Case& c : cases) EXPECT_EQ(c.want, translated(c.in, mappings)) << c.in;
  // Too large to be reordered as it closes, with small objects inside that
  // are; compact (the output outgrows the capture) and indented (it fits).
  for (std::string_view blank : {"", "\n        "}) {
    std::string in = "{";
    for (int i = 3000; i > 0; --i) {
      in += std::string(i < 3000 ? "," : "") + std::string(blank) + "\"/workspace/" + std::to_string(i) +
            "\":{\"b\":\"<\",\"a\":" + std::to_string(i) + "}";
    }
    in += "}";
    const std::string want = oracle::translateThroughTheTree(in, mappings);
    ASSERT_EQ('\n', want.back());
    EXPECT_EQ(want, translated(in, mappings)) << "blank of " << blank.size();
  }
}

}  // namespace
}  // namespace tarq
