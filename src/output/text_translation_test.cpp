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

using namespace std::literals;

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
      {"cd /workspace/\n", "cd C:\\docs\\\n"},
      {"/workspace/sub/../x.md\n", "C:\\docs\\sub\\..\\x.md\n"},
      // not ours: after a letter, a digit, _ . - ~ / \ or ://, or not one of the run's container paths
      {"see http://host/workspace/x and file:///usr/share/y\n", "see http://host/workspace/x and file:///usr/share/y\n"},
      {"/workspace2/x /workspace-tools /home/u/workspace/x \\/workspace x/workspace",
       "/workspace2/x /workspace-tools /home/u/workspace/x \\/workspace x/workspace"},
      {"-I/workspace/include _/workspace .(/workspace) ~/workspace", "-I/workspace/include _/workspace .(C:\\docs) ~/workspace"},
      {"/usr/include/stdio.h:12: note\n", "/usr/include/stdio.h:12: note\n"},
      {"/Workspace/a /workspace.txt /work", "/Workspace/a /workspace.txt /work"},
      // the end of a sentence; a space or a colon ends the path
      {"Wrote /workspace/out.txt.\n", "Wrote C:\\docs\\out.txt.\n"},
      {"Saved in /workspace.\n", "Saved in C:\\docs.\n"},
      {"cd /workspace/sub/..\n", "cd C:\\docs\\sub\\..\n"},
      {"open /workspace/My Docs/a.txt\n", "open C:\\docs\\My Docs/a.txt\n"},
      {"/workspace/a:b\n", "C:\\docs\\a:b\n"},
      // one path however many = it holds
      {"/workspace/a=/workspace/b", "C:\\docs\\a=\\workspace\\b"},
      // line endings pass unchanged
      {"/workspace/a.c:1: x\r\n/workspace/b.c:2: y\r\n", "C:\\docs\\a.c:1: x\r\nC:\\docs\\b.c:2: y\r\n"},
      {"copying /workspace/a 10%\rcopying /workspace/b 20%\r", "copying C:\\docs\\a 10%\rcopying C:\\docs\\b 20%\r"},
      // an added mapping beside a longer number
      {"/tarq-host/1/d.txt /tarq-host/10/x /tarq-host/1\n", "D:\\in\\d.txt /tarq-host/10/x D:\\in\n"},
      // a hyperlink: its address and its text alike
      {"\x1b]8;;file:///workspace/a\a/workspace/a\x1b]8;;\a", "\x1b]8;;file:///C:/docs/a\aC:\\docs\\a\x1b]8;;\a"},
      // right after an escape sequence with a private marker, such as hiding the cursor
      {"\x1b[?25l/workspace/a\x1b[?25h", "\x1b[?25lC:\\docs\\a\x1b[?25h"},
      {"\x1b[>0c/workspace/a \x1b[<1u/workspace/b", "\x1b[>0cC:\\docs\\a \x1b[<1uC:\\docs\\b"},
      // bytes that are not UTF-8 pass, and end nothing
      {"\xff /workspace/\xe9t\xe9\n", "\xff C:\\docs\\\xe9t\xe9\n"},
  };
  expectTranslations(cases, outputRule::text, mappings);
}

// A record changes only inside its strings; every other byte stays as the
// tool wrote it.
TEST(TextTranslation, JSONLinesRecordsChangeOnlyInTheirStrings) {
  const Case cases[] = {
      {R"j({"file": "/workspace/a.c", "line": 3})j" "\n", R"j({"file": "C:\\docs\\a.c", "line": 3})j" "\n"},
      // member order, numbers as written, the line's own ending
      {R"j({"b":9007199254740993,"a":[1.0,"/tarq-host/1"]})j" "\r\n" R"j({"c":"x < y"})j" "\r",
       R"j({"b":9007199254740993,"a":[1.0,"D:\\in"]})j" "\r\n" R"j({"c":"x < y"})j" "\r"},
      {"progress\n[\"/workspace\"]\n", "progress\n[\"C:\\\\docs\"]\n"},
      {"50%\r{\"file\":\"/workspace/a\"}\n", "50%\r{\"file\":\"C:\\\\docs\\\\a\"}\n"},  // after a bare CR
      {"{\"a\":1}", "{\"a\":1}"},  // no line ending, none added
      // a logger's record: a name twice, a path inside a message and a stack
      {R"j({"level":30,"name":"/workspace","name":"app","msg":"cannot open /workspace/in.csv"})j" "\n",
       R"j({"level":30,"name":"C:\\docs","name":"app","msg":"cannot open C:\\docs\\in.csv"})j" "\n"},
      {R"j({"err":{"stack":"Error: x\n    at f (/workspace/src/a.js:3:5)"}})j",
       R"j({"err":{"stack":"Error: x\n    at f (C:\\docs\\src\\a.js:3:5)"}})j"},
      // escapes and bytes that are not UTF-8 stay, in the path and around it
      {"{\"f\":\"caf\\u00e9 \\/workspace\\/caf\xe9.txt\",\"n\":1E2}\n",
       "{\"f\":\"caf\\u00e9 C:\\\\docs\\\\caf\xe9.txt\",\"n\":1E2}\n"},
      {R"j({"f":"/workspace/caf\u00e9\/x.txt"})j", R"j({"f":"C:\\docs\\caf\u00e9\\x.txt"})j"},  // the rest as written
      {R"j({"s":"x\u003cy", "u" : "\u002fusr/a", "p":"/workspace2"})j", R"j({"s":"x\u003cy", "u" : "\u002fusr/a", "p":"/workspace2"})j"},
      // a name that is a path, and a record written inside a string
      {R"j({"/workspace/a.md":{"size":1}})j", R"j({"C:\\docs\\a.md":{"size":1}})j"},
      {R"j({"line":"{\"file\":\"/workspace/a\"}"})j", R"j({"line":"{\"file\":\"C:\\\\docs\\\\a\"}"})j"},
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

// What real tools write, where a host form that tidies the path, or a path
// cut at a blank, a colon or a NUL, would change what the text means.
TEST(TextTranslation, TheTextMeansWhatItMeantInTheContainer) {
  const Case cases[] = {
      // separators stay as written
      {"rm -f /workspace/out/*.o\n", "rm -f C:\\docs\\out\\*.o\n"},
      {R"j(-DDIR=\"/workspace/inc\")j", R"j(-DDIR=\"C:\docs\inc\")j"},
      {"copied to /workspace/dist/\n", "copied to C:\\docs\\dist\\\n"},
      {"/workspace//a /workspace/./b", "C:\\docs\\\\a C:\\docs\\.\\b"},
      // ".." stays, and a path that climbs out of its mount point is the container's own
      {"--- /workspace/out/../r.txt\n+++ /workspace/r.txt\n", "--- C:\\docs\\out\\..\\r.txt\n+++ C:\\docs\\r.txt\n"},
      {"cat /workspace/../etc/passwd /tarq-host/1/a/../../x\n", "cat /workspace/../etc/passwd /tarq-host/1/a/../../x\n"},
      // a quoted path runs to its quote
      {"  File \"/workspace/my tools/run.py\", line 3, in <module>\n",
       "  File \"C:\\docs\\my tools\\run.py\", line 3, in <module>\n"},
      {"'/workspace/a: b (copy).txt' not found", "'C:\\docs\\a: b (copy).txt' not found"},
      {"\"/workspace/it's\"", "\"C:\\docs\\it's\""},
      {"\"/workspace/a /workspace/b\"", "\"C:\\docs\\a C:\\docs\\b\""},  // two paths, not one
      {"'/workspace/no end\n'", "'C:\\docs\\no end\n'"},                 // no quote on the line
      {"'/workspace: x'", "'C:\\docs: x'"},                              // the quoted text is no path
      {"'/workspace/a\tb'", "'C:\\docs\\a\tb'"},
      // file: URIs
      {"    at file:///workspace/src/a.mjs:5:3\n", "    at file:///C:/docs/src/a.mjs:5:3\n"},
      {"\x1b]8;;file://buildhost/workspace/a.c\x1b\\/workspace/a.c\x1b]8;;\x1b\\",
       "\x1b]8;;file:///C:/docs/a.c\x1b\\C:\\docs\\a.c\x1b]8;;\x1b\\"},
      {"\x1b]8;id=7;file://h/tarq-host/1/x\a", "\x1b]8;id=7;file:///D:/in/x\a"},
      {"jar:file:/workspace/a.jar (FILE:/workspace/b)j", "jar:file:///C:/docs/a.jar (FILE:///C:/docs/b)j"},
      {"profile:/workspace/a", "profile:C:\\docs\\a"},  // no file: URI, a path after ":"
      {"file:///workspace/../etc file://h:1/workspace file:///usr/x", "file:///workspace/../etc file://h:1/workspace file:///usr/x"},
      // binary output: a path cut off by a NUL is none
      {"/workspace/a.txt\0\0\0ustar"sv, "/workspace/a.txt\0\0\0ustar"sv},
      {"/workspace/a\0/workspace/b\0"sv, "/workspace/a\0/workspace/b\0"sv},
      {"'/workspace/a\0'"sv, "'/workspace/a\0'"sv},
      {"/workspace/a \0"sv, "C:\\docs\\a \0"sv},
  };
  expectTranslations(cases, outputRule::text, mappings);
}

// A file: URI's host folder takes the form a URI can hold.
TEST(TextTranslation, FileURIsOfHostFoldersThatNeedEncoding) {
  const std::vector<pathMapping> list = {{"C:\\My Docs\\\xc3\xa9", "/workspace"}, {"\\\\srv\\share", "/tarq-host/1"},
                                         {"\\", "/tarq-host/2"}};
  const Case cases[] = {
      {"file:///workspace/a%20b", "file:///C:/My%20Docs/%C3%A9/a%20b"},
      {"file:///tarq-host/1/x", "file://srv/share/x"},
      {"file:///tarq-host/2/x /tarq-host/2/x", "file:///tarq-host/2/x \\x"},  // no drive, no URI
  };
  expectTranslations(cases, outputRule::text, list);
}

TEST(TextTranslation, NULEndsTheRuleAndLongPathsAreNone) {
  const std::string longRest(32767 - std::string_view("/workspace/").size(), 'a');
  const std::string longest = "/workspace/" + longRest;  // 32,767 bytes: still a path
  const std::string tooLong = longest + "a";
  const std::string longestHost = "C:\\docs\\" + longRest;
  const std::string cases[][2] = {
      {"/workspace/a\n" + std::string(1, '\0') + "/workspace/b\n{\"a\":\"/workspace\"}\n",
       "C:\\docs\\a\n" + std::string(1, '\0') + "/workspace/b\n{\"a\":\"/workspace\"}\n"},
      {"/workspace/a" + std::string(1, '\0') + "b", "/workspace/a" + std::string(1, '\0') + "b"},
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
      // a quoted path waits for its quote; "file:" itself never waits
      {{"File \"/workspace/my", " tools/a.py\", line 3\n"}, {"File \"", "C:\\docs\\my tools\\a.py\", line 3\n", ""}},
      {{"at fi", "le:", "///workspace/a.mjs:1\n"}, {"at fi", "le:", "///C:/docs/a.mjs:1\n", ""}},
      {{"Save as file:"}, {"Save as file:", ""}},
      {{"{\"msg\":\"at /workspace/a\"", ",\"n\":1}", "\n"}, {"", "", "{\"msg\":\"at C:\\\\docs\\\\a\",\"n\":1}\n", ""}},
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
      // quoted paths, file: URIs and hyperlinks, separators and ".." kept or refused, records in place
      "/workspace/my dir", "/workspace/a b", " /", "\\\"", "fi", "le:", "file:", "FILE://h", "file://",
      "file:///workspace/a", "\x1b]8;;", "\x1b]8;id=1;", "\x1b]8", "\x1b]0;t\a", "/workspace/../x", "/workspace/a/..",
      "\x1b[?25l", "\x1b[>0c", "\x1b[<1u", "\r{\"a\":\"/workspace/x\"}", "\r[\"/tarq-host/1/a b\"]",
      "\n{\"m\":\"at /workspace/a.c:1\",\"m\":\"\\/workspace\\n\\u00e9\"}", "\n[\"caf\xe9 /workspace/a\", 1.50]",
      "\n{\"s\":\"{\\\"f\\\":\\\"/workspace\\\"}\"}", "\n{\"f\":\"file:///workspace/x\\\"y\"}",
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
      ASSERT_EQ(wantText, relayedInPieces(text, list, sizes, outputRule::text))
          << "round " << round << " in " << sizes.size() << " pieces: " << testing::PrintToString(text);
      ASSERT_EQ(wantOutput, relayedInPieces(text, list, sizes, outputRule::documentOrText))
          << "round " << round << " in " << sizes.size() << " pieces: " << testing::PrintToString(text);
      ++checked;
    }
  }
  EXPECT_GT(checked, 6000u);
}

}  // namespace
}  // namespace tarq
