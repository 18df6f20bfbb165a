/*
 * Checks how a docker.exe command line is taken apart and put together, mostly with tables of
 * input and expected result. Splitting and quoting are first pinned separately by examples. A
 * seeded random test then ties them together: a vector written as a line and split again must come
 * back word for word. Further tables fix which program and vector may be started and how long a
 * line may be.
 */
#include "command/command_line.h"

#include <gtest/gtest.h>

#include <random>

#include "test_seed.h"

namespace tarq {
namespace {

using words = std::vector<std::string>;

TEST(SplitCommandLine, WindowsRules) {
  struct Case {
    std::string_view in;
    words want;
  };
  // Three backslashes and a quote give 3/2 = 1 backslash plus a literal quote, because 3 is odd.
  // Two give one backslash, and the quote then opens a quoted part, so the blank after b stays in
  // the word.
  const Case cases[] = {
      {"", {}},
      {"   \t ", {}},  // blanks only: no entry at all
      {"proxy.exe", {"proxy.exe"}},
      {"proxy.exe a b", {"proxy.exe", "a", "b"}},
      {"  proxy.exe \t a\t\tb  ", {"proxy.exe", "a", "b"}},
      {"proxy.exe \"\"", {"proxy.exe", ""}},
      {"proxy.exe \"\" \"\"", {"proxy.exe", "", ""}},
      {"proxy.exe \"a b\" c", {"proxy.exe", "a b", "c"}},
      {"proxy.exe a\"b c\"d", {"proxy.exe", "ab cd"}},
      {"\"C:\\Program Files\\p.exe\" x", {"C:\\Program Files\\p.exe", "x"}},
      // Backslashes not before a quote stand as written.
      {"p C:\\path\\ \\\\server\\share", {"p", "C:\\path\\", "\\\\server\\share"}},
      // n backslashes and a quote: n/2 backslashes; odd n makes the quote literal.
      {"p a\\\"b", {"p", "a\"b"}},
      {"p a\\\\\"b c\"", {"p", "a\\b c"}},
      {"p a\\\\\\\"b", {"p", "a\\\"b"}},
      {"p \"a\\\\\"", {"p", "a\\"}},
      {"p \"My Docs\\\\\"", {"p", "My Docs\\"}},
      // Two quotes inside a quoted part: a literal quote that closes the part.
      {"p \"a\"\"b c\"", {"p", "a\"b", "c"}},
      {"p \"\"\"\"", {"p", "\""}},
      {"p \"\"\"a b\"", {"p", "\"a", "b"}},
      // An unclosed quote runs to the end, blanks included.
      {"p \"a b ", {"p", "a b "}},
      {"p a\\", {"p", "a\\"}},
      {"p \\", {"p", "\\"}},
      {"p \xC3\xA9t\xC3\xA9 \"\xE2\x82\xAC x\"", {"p", "\xC3\xA9t\xC3\xA9", "\xE2\x82\xAC x"}},
      // Line breaks are ordinary characters.
      {"p a\nb", {"p", "a\nb"}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.want, splitCommandLine(c.in)) << c.in;
}

TEST(ToolArguments, DropsTheProgramName) {
  // A line without words has no program name to drop, so the result must simply be empty.
  EXPECT_EQ(words{}, toolArguments(""));
  EXPECT_EQ(words{}, toolArguments("  "));
  // The quoted path holds a blank, so cutting at the first blank would leave part of the path
  // behind as an argument.
  EXPECT_EQ(words{}, toolArguments("\"C:\\a b\\proxy.exe\""));
  EXPECT_EQ((words{"--version", ""}), toolArguments("proxy.exe --version \"\""));
}

TEST(QuoteArgument, Examples) {
  struct Case {
    std::string_view in, want;
  };
  // n backslashes before a quote become 2n+1: one is written as 3, two as 5. Backslashes at the
  // end are doubled only when the word itself gets quotes, since only then does a quote follow
  // them.
  const Case cases[] = {
      {"type=bind,source=C:\\proj,target=/workspace", "type=bind,source=C:\\proj,target=/workspace"},
      {"type=bind,source=C:\\My Project,target=/workspace",
       "\"type=bind,source=C:\\My Project,target=/workspace\""},
      {"", "\"\""},
      {"My Docs\\", "\"My Docs\\\\\""},
      {"C:\\path\\", "C:\\path\\"},
      {"say \"hi\" now", "\"say \\\"hi\\\" now\""},
      {"a\\\"b", "a\\\\\\\"b"},
      {"type=bind,\"source=C:\\a,b\",target=/tarq-host/1,readonly",
       "type=bind,\\\"source=C:\\a,b\\\",target=/tarq-host/1,readonly"},
      {"tab\there", "\"tab\there\""},
      {"\"", "\\\""},
      {"a\\\\\"", "a\\\\\\\\\\\""},
      {"a b\\\\", "\"a b\\\\\\\\\""},
      // Backslashes in the middle of a quoted word are not doubled.
      {"a\\b c", "\"a\\b c\""},
      // Only space and tab cause quoting.
      {"line\nbreak", "line\nbreak"},
      {"\xC3\xA9 x", "\"\xC3\xA9 x\""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.want, quoteArgument(c.in)) << c.in;
}

TEST(DockerCommandLine, BareProgramNameAndQuotedWords) {
  struct Case {
    words vector;
    std::string_view want;
  };
  // An empty argument is written as two quotes, or splitting would lose it; an empty vector leaves
  // the program name with no blank after it.
  const Case cases[] = {
      {{"run", "--rm", "-i", "--mount", "type=bind,source=C:\\proj,target=/workspace", "-w", "/workspace",
        "example/tool:1", "/workspace/README.md"},
       "docker.exe run --rm -i --mount type=bind,source=C:\\proj,target=/workspace -w /workspace "
       "example/tool:1 /workspace/README.md"},
      {{"run", "--rm", "-i", "--mount", "type=bind,source=C:\\My Project,target=/workspace", "-w", "/workspace",
        "example/tool:1", "--version"},
       "docker.exe run --rm -i --mount \"type=bind,source=C:\\My Project,target=/workspace\" -w /workspace "
       "example/tool:1 --version"},
      {{"example/tool:1", ""}, "docker.exe example/tool:1 \"\""},
      {{}, "docker.exe"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.want, dockerCommandLine(c.vector));
}

TEST(IsStartableVector, NulAndBatchFileMetacharacters) {
  struct Case {
    std::string_view program;
    words vector;
    bool want;
  };
  // Both names contain .exe, so only the last extension can tell a batch file from a program; the
  // .BAT case below shows that its letter case does not matter.
  const std::string_view exe = "C:\\Docker\\docker.exe", cmd = "C:\\Docker\\docker.exe.cmd";
  const Case cases[] = {
      {exe, {"run", "a&b", "x y", "100%", "^", "!v!", "\"q\""}, true},
      {exe, {"run", std::string("a\0b", 3)}, false},
      {cmd, {"run", std::string("a\0b", 3)}, false},
      {cmd, {"run", "--mount", "type=bind,source=C:\\My Project,target=/workspace", "C:\\a.md", ""}, true},
      {cmd, {"run", "a&calc"}, false},
      {"C:\\Docker\\docker.exe.BAT", {"run", "a&calc"}, false},
      {cmd, {"run", "x y&calc"}, true},  // written between quotes: taken literally
      {cmd, {"run", "x \"y&calc"}, false},  // an escaped quote that cmd.exe would not see as escaped
      {cmd, {"run", "%PATH%"}, false},
      {cmd, {"run", "a b %PATH%"}, false},  // expanded even between quotes
      {cmd, {"run", "!x!"}, false},
      {cmd, {"run", "a^b"}, false},
      {cmd, {"run", "a|b"}, false},
      {cmd, {"run", "(a)"}, false},
      {cmd, {"run", "a\nb"}, false},
      {"C:\\Docker\\docker.exe.com", {"run", "a&b"}, true},
  };
  for (const Case& c : cases) {
    // The last word identifies the case in the output, so each vector in the table needs at least
    // one word: back() on an empty one is undefined.
    EXPECT_EQ(c.want, isStartableVector(c.program, c.vector)) << c.program << " " << c.vector.back();
  }
}

// Words built from the characters that the quoting rule treats specially.
words randomWords(std::mt19937_64& random) {
  // Multi-byte characters are whole pieces, so the words stay valid UTF-8. Pieces of backslashes
  // and quotes can meet and form longer runs than the tables hold.
  static const std::string_view pieces[] = {" ", "\t", "\"", "\\", "\\\\", "\\\"", "a", "Z", "\xC3\xA9",
                                            "\xF0\x9F\x98\x80", "=", ",", "/", "\n"};
  // Gives 0 to 5 words, each of 0 to 9 pieces, so empty vectors and empty words occur too.
  words result(random() % 6);
  for (std::string& word : result) {
    const std::size_t length = random() % 10;
    for (std::size_t i = 0; i < length; ++i) word.append(pieces[random() % std::size(pieces)]);
  }
  return result;
}

TEST(DockerCommandLine, SplittingGivesTheVectorBack) {
  const std::uint64_t seed = testSeed();
  SCOPED_TRACE(seedTrace(seed));
  // One generator serves all rounds, so a failing round is reached again only by starting from the
  // same seed and passing through the rounds before it.
  std::mt19937_64 random(seed);
  for (int round = 0; round < 20000; ++round) {
    const words vector = randomWords(random);
    words want = vector;
    want.insert(want.begin(), "docker.exe");
    ASSERT_EQ(want, splitCommandLine(dockerCommandLine(vector))) << "seed " << seed << " round " << round;
  }
}

TEST(FitsCommandLineLimit, CountsUtf16UnitsWithRoomForTheNul) {
  struct Case {
    std::string line;
    bool want;
  };
  // The limit is 32767 units including the closing NUL, which leaves 32766 for the text: 32765 + 1
  // fits, 32765 + 2 does not, 32764 + 2 does.
  const Case cases[] = {
      {std::string(32766, 'a'), true},
      {std::string(32767, 'a'), false},
      {std::string(32765, 'a') + "\xC3\xA9", true},            // two bytes, one unit
      {std::string(32765, 'a') + "\xF0\x9F\x98\x80", false},  // four bytes, two units
      {std::string(32764, 'a') + "\xF0\x9F\x98\x80", true},
  };
  for (const Case& c : cases) EXPECT_EQ(c.want, fitsCommandLineLimit(c.line)) << c.line.size();
}

}  // namespace
}  // namespace tarq
