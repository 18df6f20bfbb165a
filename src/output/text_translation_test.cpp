// The text rule through the relay, as the proxy runs it: tables of lines,
// what comes out while a piece is read, and the same bytes however the
// stream is cut, against the plainly written rule of the tests' support.
#include "output/text_translation.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "cuts.h"
#include "relay_pieces.h"
#include "test_seed.h"
#include "text_oracle.h"

namespace tarq {
namespace {

const std::vector<pathMapping> mappings = {{"C:\\docs", "/workspace"}, {"D:\\in", "/tarq-host/1"}};

struct Case {
  std::string_view in, want;
};

// Each case whole, a byte at a time and in random pieces, and the rule as
// written in the tests' support, give the same bytes.
void expectTranslations(std::span<const Case> cases, outputRule rule, const std::vector<pathMapping>& list) {
  std::mt19937_64 random(7);
  std::size_t checked = 0;
  for (const Case& c : cases) {
    for (const cuts& sizes : {wholeText(c.in.size()), everyByte(c.in.size()), randomCuts(c.in.size(), random)}) {
      EXPECT_EQ(c.want, relayedInPieces(c.in, list, sizes, rule)) << c.in << " in " << sizes.size() << " pieces";
      ++checked;
    }
    const std::string byRule = rule == outputRule::text ? oracle::translateTextByRule(c.in, list)
                                                        : oracle::translateOutputByRule(c.in, list);
    EXPECT_EQ(c.want, byRule) << "the rule as written: " << c.in;
  }
  EXPECT_EQ(3 * cases.size(), checked);
}

TEST(TextTranslation, LinesOfTools) {
  const Case cases[] = {
      // gcc and clang, plain and coloured
      {"/workspace/src/a.c:12:5: error: expected ';' before '}' token\n",
       "C:\\docs\\src\\a.c:12:5: error: expected ';' before '}' token\n"},
      {"In file included from /workspace/src/a.c:2,\n                 from /tarq-host/1/b.h:3:\n",
       "In file included from C:\\docs\\src\\a.c:2,\n                 from D:\\in\\b.h:3:\n"},
      {"\x1b[01m\x1b[K/workspace/a.c:3:1:\x1b[m\x1b[K \x1b[01;35m\x1b[Kwarning: \x1b[m\x1b[Kunused\n",
       "\x1b[01m\x1b[KC:\\docs\\a.c:3:1:\x1b[m\x1b[K \x1b[01;35m\x1b[Kwarning: \x1b[m\x1b[Kunused\n"},
      {"\x1b[1m/workspace/a.c:3:1: \x1b[0m\x1b[0;1;31merror: \x1b[0m\n",
       "\x1b[1mC:\\docs\\a.c:3:1: \x1b[0m\x1b[0;1;31merror: \x1b[0m\n"},
      // MSVC style
      {"/workspace/src/a.c(12,5): error C2143: syntax error\n", "C:\\docs\\src\\a.c(12,5): error C2143: syntax error\n"},
      // a Python traceback
      {"Traceback (most recent call last):\n  File \"/workspace/tool.py\", line 3, in <module>\n",
       "Traceback (most recent call last):\n  File \"C:\\docs\\tool.py\", line 3, in <module>\n"},
      {"FileNotFoundError: [Errno 2] No such file or directory: '/tarq-host/1/data.csv'\n",
       "FileNotFoundError: [Errno 2] No such file or directory: 'D:\\in\\data.csv'\n"},
      // options, brackets, quotes
      {"--out=/workspace/x", "--out=C:\\docs\\x"},
      {"(/workspace) [/workspace/a] {/workspace/b} </workspace/c> `/workspace/d`",
       "(C:\\docs) [C:\\docs\\a] {C:\\docs\\b} <C:\\docs\\c> `C:\\docs\\d`"},
      {"a,/workspace/b;c:/workspace/d|e", "a,C:\\docs\\b;c:C:\\docs\\d|e"},
      {"cd /workspace\n", "cd C:\\docs\n"},
      {"cd /workspace/\n", "cd C:\\docs\n"},
      {"/workspace/sub/../x.md\n", "C:\\docs\\x.md\n"},
      // not ours: after a letter, a digit, _ . - ~ / \ or ://, or not one of the run's container paths
      {"see http://host/workspace/x and file:///workspace/y\n", "see http://host/workspace/x and file:///workspace/y\n"},
      {"/workspace2/x /workspace-tools /home/u/workspace/x \\/workspace x/workspace",
       "/workspace2/x /workspace-tools /home/u/workspace/x \\/workspace x/workspace"},
      {"-I/workspace/include _/workspace .(/workspace) ~/workspace", "-I/workspace/include _/workspace .(C:\\docs) ~/workspace"},
      {"/usr/include/stdio.h:12: note\n", "/usr/include/stdio.h:12: note\n"},
      {"/Workspace/a /workspace.txt /work", "/Workspace/a /workspace.txt /work"},
      // the end of a sentence; a space or a colon ends the path
      {"Wrote /workspace/out.txt.\n", "Wrote C:\\docs\\out.txt.\n"},
      {"Saved in /workspace.\n", "Saved in C:\\docs.\n"},
      {"cd /workspace/sub/..\n", "cd C:\\docs\n"},
      {"open /workspace/My Docs/a.txt\n", "open C:\\docs\\My Docs/a.txt\n"},
      {"/workspace/a:b\n", "C:\\docs\\a:b\n"},
      // one path however many = it holds
      {"/workspace/a=/workspace/b", "C:\\docs\\a=\\workspace\\b"},
      // line endings pass unchanged
      {"/workspace/a.c:1: x\r\n/workspace/b.c:2: y\r\n", "C:\\docs\\a.c:1: x\r\nC:\\docs\\b.c:2: y\r\n"},
      {"copying /workspace/a 10%\rcopying /workspace/b 20%\r", "copying C:\\docs\\a 10%\rcopying C:\\docs\\b 20%\r"},
      // an added mapping beside a longer number
      {"/tarq-host/1/d.txt /tarq-host/10/x /tarq-host/1\n", "D:\\in\\d.txt /tarq-host/10/x D:\\in\n"},
      // a hyperlink: its address is left alone, its text after the BEL is translated
      {"\x1b]8;;file:///workspace/a\a/workspace/a\x1b]8;;\a", "\x1b]8;;file:///workspace/a\aC:\\docs\\a\x1b]8;;\a"},
      // bytes that are not UTF-8 pass, and end nothing
      {"\xff /workspace/\xe9t\xe9\n", "\xff C:\\docs\\\xe9t\xe9\n"},
  };
  expectTranslations(cases, outputRule::text, mappings);
}

TEST(TextTranslation, JSONLinesAndLinesThatOnlyLookLikeJSON) {
  const Case cases[] = {
      {"{\"file\": \"/workspace/a.c\", \"line\": 3}\n", "{\"file\":\"C:\\\\docs\\\\a.c\",\"line\":3}\n"},
      // members ordered, exact integers, the line's own ending kept
      {"{\"b\":9007199254740993,\"a\":[1.0,\"/tarq-host/1\"]}\r\n{\"c\":\"x < y\"}\r",
       "{\"a\":[1,\"D:\\\\in\"],\"b\":9007199254740993}\r\n{\"c\":\"x \\u003c y\"}\r"},
      {"progress\n[\"/workspace\"]\n", "progress\n[\"C:\\\\docs\"]\n"},
      {"{\"a\":1}", "{\"a\":1}"},  // no line ending, none added
      // not one document by itself: the text rule
      {"{\"file\": /workspace/a.c}\n", "{\"file\": C:\\docs\\a.c}\n"},
      {"[INFO] wrote /workspace/a\n", "[INFO] wrote C:\\docs\\a\n"},
      {"{\"a\":\"/workspace/x\"} and more\n", "{\"a\":\"C:\\docs\\x\"} and more\n"},
      {"{\n  \"a\": \"/workspace/x\"\n}\n", "{\n  \"a\": \"C:\\docs\\x\"\n}\n"},
      {"[1e400, \"/workspace\"]\n", "[1e400, \"C:\\docs\"]\n"},
      {"{\"a\":1}{\"b\":2}\n", "{\"a\":1}{\"b\":2}\n"},
      {"  {\"a\":\"/workspace\"}\n", "  {\"a\":\"C:\\docs\"}\n"},  // only a line that begins with { or [
  };
  expectTranslations(cases, outputRule::text, mappings);
}

TEST(TextTranslation, NULEndsTheRuleAndLongPathsAreNone) {
  const std::string longRest(32767 - std::string_view("/workspace/").size(), 'a');
  const std::string longest = "/workspace/" + longRest;  // 32,767 bytes: still a path
  const std::string tooLong = longest + "a";
  const std::string longestHost = "C:\\docs\\" + longRest;
  const std::string cases[][2] = {
      {"/workspace/a\n" + std::string(1, '\0') + "/workspace/b\n{\"a\":\"/workspace\"}\n",
       "C:\\docs\\a\n" + std::string(1, '\0') + "/workspace/b\n{\"a\":\"/workspace\"}\n"},
      {"/workspace/a" + std::string(1, '\0') + "b", "C:\\docs\\a" + std::string(1, '\0') + "b"},
      {"{\"a\":\"/workspace\"}" + std::string(1, '\0'), "{\"a\":\"C:\\\\docs\"}" + std::string(1, '\0')},
      {longest + "\n", longestHost + "\n"},
      {longest + ".\n", longestHost + ".\n"},
      {tooLong + "\n", tooLong + "\n"},
      {"(" + tooLong + ",/workspace)", "(" + tooLong + ",C:\\docs)"},
      {tooLong + "=/workspace/a\n", tooLong + "=/workspace/a\n"},  // no path begins inside it
  };
  std::vector<Case> table;
  for (const auto& c : cases) table.push_back({c[0], c[1]});
  expectTranslations(table, outputRule::text, mappings);
}

TEST(TextTranslation, StandardOutputIsOneDocumentOrText) {
  const Case cases[] = {
      // one document, translated exactly as without the text rule
      {"{\n  \"b\": \"/workspace/b.md\",\n  \"a\": 1.0\n}\r\n", "{\"a\":1,\"b\":\"C:\\\\docs\\\\b.md\"}\n"},
      {"\"/tarq-host/1/x\"", "\"D:\\\\in\\\\x\"\n"},
      // from the moment it cannot be one, the text rule, from the start
      {"{\"a\":\"/workspace/x\"}\n{\"b\":2}\n", "{\"a\":\"C:\\\\docs\\\\x\"}\n{\"b\":2}\n"},
      {"[\"/workspace/a.md\"]\nwarning: /workspace/a.md is empty\n",
       "[\"C:\\\\docs\\\\a.md\"]\nwarning: C:\\docs\\a.md is empty\n"},
      {"{\"a\": \"/workspace/x\",", "{\"a\": \"C:\\docs\\x\","},
      {"plain /workspace/a.md\n", "plain C:\\docs\\a.md\n"},
      {"\xEF\xBB\xBF[\"/workspace/a.md\"]", "\xEF\xBB\xBF[\"C:\\docs\\a.md\"]"},
      {"  \n", "  \n"},
      {"", ""},
  };
  expectTranslations(cases, outputRule::documentOrText, mappings);
}

// What is written while each piece is read: only a possible path whose end
// has not come, or a line that may still be one JSON document, waits.
TEST(TextTranslation, WrittenAsSoonAsItCanNoLongerChange) {
  struct LiveCase {
    std::vector<std::string> pieces;
    std::vector<std::string> written;  // while each piece was read, then at the end
  };
  const LiveCase cases[] = {
      {{"Password: ", "x\n"}, {"Password: ", "x\n", ""}},
      {{"Overwrite /workspace/a.txt? [y/N] "}, {"Overwrite C:\\docs\\a.txt? [y/N] ", ""}},
      {{"Saving /workspace/a", ".txt", "\n"}, {"Saving ", "", "C:\\docs\\a.txt\n", ""}},
      {{"at /work", "shop/x\n"}, {"at ", "/workshop/x\n", ""}},
      {{"at /usr/inc", "lude\n"}, {"at /usr/inc", "lude\n", ""}},
      {{"[y/N] "}, {"[y/N] ", ""}},
      {{"{\"a\":", "\"/workspace\"}", "\n"}, {"", "", "{\"a\":\"C:\\\\docs\"}\n", ""}},
      {{"{\"a\":", "1} x"}, {"", "{\"a\":1} x", ""}},
      {{"\x1b[1", "m/workspace"}, {"\x1b[1", "m", "C:\\docs"}},
      {{"ends in /workspace/a"}, {"ends in ", "C:\\docs\\a"}},
  };
  for (const LiveCase& c : cases) {
    EXPECT_EQ(c.written, relayPieces(c.pieces, mappings, outputRule::text)) << c.pieces.front();
  }
}

// Text of the kinds the rule looks at, drawn at random.
std::string randomText(std::mt19937_64& random) {
  static const std::vector<std::string> parts = {
      "/workspace", "/workspace/", "/workspace/a.c", "/workspace/s/../x", "/tarq-host/1", "/tarq-host/1/d",
      "/tarq-host/10/x", "/workspace2", "/work", "/workspace.", "/workspace..", "/usr/include/x.h", "/", "//",
      " ", "\t", "\"", "'", "`", "(", "[", "{", "<", "=", ",", ":", "\a", ")", "]", "}", ";", "|", "*", "?",
      ">", ".", "..", "a", "Z", "0", "_", "-", "~", "\\", "://", "\x1b[01;31m", "\x1b[K", "\x1b[m", "\x1b]8;;",
      "\x1b\\", "\x1b(B", "\x1b[1", "\x1b", "\x1b[(/", "\n", "\r\n", "\r", "\n{\"a\":\"/workspace/x\"}",
      "\n[1,\"/tarq-host/1\",9007199254740993]", "\n{\"b\":1,\"a\":2}", "\n{\"a\":", "\n[y/N]", "\n{", "\n[",
      "\xc3\xa9", "\xff", "line: 3", "\", line 3",
  };
  std::string text;
  const std::size_t count = random() % 40;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t pick = random() % 400;
    if (pick == 0) {
      text += '\0';
    } else if (pick == 1) {
      text += "/workspace/" + std::string(32750 + random() % 30, 'p');  // near the longest path
    } else {
      text += parts[pick % parts.size()];
    }
  }
  return text;
}

std::vector<pathMapping> randomMappings(std::mt19937_64& random) {
  static const std::vector<std::vector<pathMapping>> lists = {
      {},
      {{"C:\\docs", "/workspace"}},
      {{"C:\\docs", "/workspace"}, {"D:\\in", "/tarq-host/1"}},
      {{"C:\\", "/workspace"}, {"\\", "/tarq-host/1"}, {"\\\\srv\\share", "/tarq-host/10"}},
      {{"C:\\docs", "/workspace"}, {"E:\\ten", "/tarq-host/10"}, {"D:\\in", "/tarq-host/1"}},
  };
  return lists[random() % lists.size()];
}

TEST(TextTranslation, SameBytesHoweverTheStreamIsCut) {
  const std::uint64_t seed = testSeed();
  SCOPED_TRACE(seedTrace(seed));
  std::mt19937_64 random(seed);
  std::size_t checked = 0;
  for (int round = 0; round < 3000; ++round) {
    const std::string text = randomText(random);
    const std::vector<pathMapping> list = randomMappings(random);
    const std::string wantText = oracle::translateTextByRule(text, list);
    const std::string wantOutput = oracle::translateOutputByRule(text, list);
    std::vector<cuts> ways = {wholeText(text.size()), randomCuts(text.size(), random)};
    if (text.size() < 2000) ways.push_back(everyByte(text.size()));
    for (const cuts& sizes : ways) {
      ASSERT_EQ(wantText, relayedInPieces(text, list, sizes, outputRule::text)) << "round " << round;
      ASSERT_EQ(wantOutput, relayedInPieces(text, list, sizes, outputRule::documentOrText)) << "round " << round;
      ++checked;
    }
  }
  EXPECT_GT(checked, 6000u);
}

}  // namespace
}  // namespace tarq
