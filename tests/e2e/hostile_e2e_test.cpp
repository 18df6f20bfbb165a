// Input built to break things: arguments that try to leave their place on
// docker.exe's command line, folder names that try to change a mount, and
// configuration texts that are cut short, too deep, huge, or not text.
//
// A docker.exe planted in the current folder is refused: see ProgramSearch
// in proxy_e2e_test.cpp.
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "proxy_harness.h"
#include "test_seed.h"

namespace tarq::e2e {
namespace {

// The tool arguments: everything after the image.
std::vector<std::string> afterImage(const dockerRecord& seen, std::string_view image) {
  // Eight fixed elements stand before the image, and added mounts only push it further back. The
  // first match wins, so a tool argument equal to the image stays in the result.
  for (std::size_t i = 8; i < seen.arguments.size(); ++i) {
    if (seen.arguments[i] == image) return {seen.arguments.begin() + i + 1, seen.arguments.end()};
  }
  return {};
}

// All cases travel in one run, so an argument quoted wrongly would also split, merge or shift its
// neighbours, and comparing the whole list shows it.
TEST_F(ProxyTest, ArgumentsCannotBreakOutOfTheirPlace) {
  struct Case {
    std::string argument, want;
  };
  const Case cases[] = {
      {"\"", "\""},
      {"\"\"", "\""
               "\""},
      {"\\\"", "\\\""},
      {"a\\\\\"b", "a\\\\\"b"},  // a run of backslashes before a quote
      {"a\\\\\\\\\" --privileged", "a\\\\\\\\\" --privileged"},
      {"x\" --privileged \"y", "x\" --privileged \"y"},
      {"\" --privileged", "\" --privileged"},
      {"--privileged", "--privileged"},  // after the image it is the tool's
      {"dir\\\\\\", "dir\\\\\\"},        // a trailing backslash run
      {"with space\\\\", "with space\\\\"},  // the run meets the closing quote
      {"a\\\\\\\\\"\\\"", "a\\\\\\\\\"\\\""},
      {"a\tb", "a\tb"},
      {"\t", "\t"},
      {" ", " "},
      {"line1\nline2", "line1\nline2"},
      {"\r\n--privileged", "\r\n--privileged"},
      {"x\n-v\n/:/host", "x\n-v\n/:/host"},
      {"^&|<>%PATH%!", "^&|<>%PATH%!"},
      {"C:\\proj\\x\" --privileged \"y.md", "/workspace/x\" --privileged \"y.md"},
      {"C:\\proj\\tab\there\\", "/workspace/tab\there"},
      {"C:\\proj\\end\\\\\\", "/workspace/end"},
  };
  std::vector<std::string> arguments, want;
  for (const Case& c : cases) {
    arguments.push_back(c.argument);
    want.push_back(c.want);
  }
  copyStandIn(docker + "\\docker.exe");
  const proxyResult result = runProxy(
      {environment(configJson("example/tool:1", "C:\\proj"), docker), work, commandLineOf(arguments), ""});
  EXPECT_EQ(0u, result.status) << result.error;
  const std::optional<dockerRecord> seen = record();
  ASSERT_TRUE(seen);
  // No argument lies outside the root, so no mount is added: eight elements, the image, then
  // exactly one element for each argument.
  EXPECT_EQ(9 + want.size(), seen->arguments.size()) << seen->commandLine;
  EXPECT_EQ(want, afterImage(*seen, "example/tool:1")) << seen->commandLine;
}

// Random arguments made of the pieces that quoting must get right. Each
// begins with a letter, so none is a path and each passes unchanged.
TEST_F(ProxyTest, RandomArgumentsArriveExactly) {
  // Joined at random, the pieces form longer runs: three backslashes followed by a backslash and a
  // quote make four backslashes before a quote.
  static const std::string_view pieces[] = {" ", "\t", "\"", "\\", "\\\\\\", "\\\"", "\"\"", "a", "-", "\n",
                                            "\xC3\xA9", "\xF0\x9F\x98\x80", "=", ","};
  const std::uint64_t seed = testSeed();
  SCOPED_TRACE(seedTrace(seed));
  // The standard fixes this engine's sequence, and % takes the place of a library distribution, so
  // a seed gives the same arguments with every standard library.
  std::mt19937_64 random(seed);
  copyStandIn(docker + "\\docker.exe");
  for (int round = 0; round < 5; ++round) {
    // One to 60 arguments, each an x and up to 11 pieces of at most four bytes: 60 * 45 = 2700
    // bytes before quoting, far below the system's limit.
    std::vector<std::string> arguments(1 + random() % 60);
    for (std::string& argument : arguments) {
      argument = "x";
      for (std::size_t n = random() % 12; n > 0; --n) argument.append(pieces[random() % std::size(pieces)]);
    }
    const proxyResult result = runProxy(
        {environment(configJson("example/tool:1", "C:\\proj"), docker), work, commandLineOf(arguments), ""});
    ASSERT_EQ(0u, result.status) << "round " << round << ": " << result.error;
    const std::optional<dockerRecord> seen = record();
    ASSERT_TRUE(seen);
    ASSERT_EQ(arguments, afterImage(*seen, "example/tool:1")) << "round " << round;
  }
}

// One RFC 4180 record: fields separated by commas; a quoted field may hold
// commas, line breaks and doubled quotes. Nothing for a malformed record.
std::optional<std::vector<std::string>> parseRecord(std::string_view text) {
  std::vector<std::string> fields;
  std::size_t at = 0;
  // Each pass reads one field, starting with at on its first character and leaving at on the comma
  // behind it or at the end of the text.
  for (;;) {
    std::string field;
    if (at < text.size() && text[at] == '"') {
      for (++at;; ++at) {
        if (at >= text.size()) return std::nullopt;  // no closing quote
        if (text[at] != '"') {
          field.push_back(text[at]);
        } else if (at + 1 < text.size() && text[at + 1] == '"') {
          // A doubled quote stands for one: in "say ""hi""" the last three quotes are such a pair
          // and then the closing quote.
          field.push_back('"');
          ++at;
        } else {
          ++at;
          break;
        }
      }
      if (at < text.size() && text[at] != ',') return std::nullopt;  // text behind the closing quote
    } else {
      // Without another comma, find gives npos and the field runs to the end of the text.
      const std::size_t end = std::min(text.find(',', at), text.size());
      field.assign(text.substr(at, end - at));
      if (field.find_first_of("\"\r\n") != std::string::npos) return std::nullopt;
      at = end;
    }
    fields.push_back(std::move(field));
    // The field is stored before this check, so a comma at the end leads to one more pass, which
    // adds an empty field. An empty text gives one empty field.
    if (at >= text.size()) return fields;
    ++at;  // the comma
  }
}

TEST(ParseRecord, ReadsQuotedAndPlainFields) {
  struct Case {
    std::string_view in;
    std::optional<std::vector<std::string>> want;
  };
  const Case cases[] = {
      {"a,b", std::vector<std::string>{"a", "b"}},
      {"\"a,b\",c", std::vector<std::string>{"a,b", "c"}},
      {"\"say \"\"hi\"\"\"", std::vector<std::string>{"say \"hi\""}},
      {"\"line\nbreak\",", std::vector<std::string>{"line\nbreak", ""}},
      {"a\"b", std::nullopt},
      {"\"a\"b", std::nullopt},
      {"\"open", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(c.want, parseRecord(c.in)) << c.in;
}

// The fields of every mount value in the vector, in order.
std::vector<std::vector<std::string>> mountFields(const dockerRecord& seen) {
  std::vector<std::vector<std::string>> mounts;
  // The scan goes on through the tool arguments, so a --mount that broke out there would add an
  // entry. The bound keeps the value at i + 1 inside the vector.
  for (std::size_t i = 1; i + 1 < seen.arguments.size(); ++i) {
    if (seen.arguments[i] != "--mount") continue;
    std::optional<std::vector<std::string>> fields = parseRecord(seen.arguments[i + 1]);
    EXPECT_TRUE(fields) << "malformed mount value: " << seen.arguments[i + 1];
    // A malformed value still takes its place, as an empty list, so that later mounts keep their
    // positions in the comparison.
    mounts.push_back(fields.value_or(std::vector<std::string>{}));
  }
  return mounts;
}

TEST_F(ProxyTest, FolderNamesCannotChangeAMount) {
  // Written without quoting, this root would split at its commas and bring a second target, /etc,
  // into the mount.
  const std::string projectRoot = "C:\\r,o\"o\nt,target=/etc";
  const std::string folders[] = {
      "D:\\a,b",
      "D:\\q\"uote",
      "D:\\line\nbreak",
      "D:\\cr\r\nlf",
      "D:\\,",
      "D:\\\"",
      "D:\\x,target=\\etc,readonly=false",
      "D:\\y\",readonly,\"z",
      "D:\\type=volume,source=evil",
      "D:\\sp ace\t\"",
  };
  std::vector<std::string> arguments;
  std::vector<std::vector<std::string>> want = {{"type=bind", "source=" + projectRoot, "target=/workspace"}};
  for (const std::string& folder : folders) {
    arguments.push_back(folder + "\\f.md");
    // want already holds the root's mount, so its size before the push is the next folder's
    // number: 1 for the first, 10 for the last. The folders all differ, so each gets a mount of
    // its own.
    want.push_back({"type=bind", "source=" + folder, "target=/tarq-host/" + std::to_string(want.size()), "readonly"});
  }
  copyStandIn(docker + "\\docker.exe");
  const proxyResult result = runProxy(
      {environment(configJson("example/tool:1", projectRoot), docker), work, commandLineOf(arguments), ""});
  EXPECT_EQ(0u, result.status) << result.error;
  const std::optional<dockerRecord> seen = record();
  ASSERT_TRUE(seen);
  // Comparing parsed fields leaves the manner of quoting open, while an extra field, a changed
  // target or a missing readonly fails.
  EXPECT_EQ(want, mountFields(*seen)) << seen->commandLine;
  const std::vector<std::string> tool = afterImage(*seen, "example/tool:1");
  ASSERT_EQ(arguments.size(), tool.size());
  for (std::size_t i = 0; i < tool.size(); ++i) EXPECT_EQ("/tarq-host/" + std::to_string(i + 1) + "/f.md", tool[i]);
}

std::u16string repeated(std::u16string_view piece, std::size_t times) {
  std::u16string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out.append(piece);
  return out;
}

// The member is JSON text without a comma of its own. It goes behind a valid image and root, so
// the outcome depends on it alone.
std::u16string validConfigWith(std::u16string_view member) {
  return u"{\"image\":\"example/tool:1\",\"root\":\"C:\\\\proj\"," + std::u16string(member) + u"}";
}

// invalid: the reader's own description; cutShortOrInvalid: either that or
// the end-of-input line, for a text both cut short and too deep.
enum class configWant { endOfInput, invalid, cutShortOrInvalid, mustSpecify, nulRefused, accepted };

// A text must end in one of two ways: docker.exe starts with the image and the translated path, or
// the proxy ends with status 1, one line of error, no output, its input unread and docker.exe not
// started.
TEST_F(ProxyTest, HostileConfigurationTexts) {
  struct Case {
    const char* what;
    std::u16string config;
    configWant want;
    std::string image = "example/tool:1";  // for an accepted text
  };
  // Inside the object of validConfigWith, 9999 arrays make 10000 levels, which are accepted, and
  // 10000 arrays make 10001, which are refused.
  const std::u16string deep10000 = repeated(u"[", 9999) + repeated(u"]", 9999);  // the object is level one
  const std::u16string deep10001 = repeated(u"[", 10000) + repeated(u"]", 10000);
  const std::u16string megabytes = repeated(u"abcdefgh", 1 << 19);  // 4 MiB
  // 400000 pieces of 11 characters make 4.4 million. The final 0 follows the last comma; without
  // it the array would not be valid JSON.
  const std::u16string numbers = repeated(u"12345.5e-3,", 400000) + u"0";
  // In a string each lone surrogate becomes U+FFFD, EF BF BD in UTF-8, so DC00 D800 gives two,
  // while D83D DE00 is a proper pair and gives one character. Some literals are split because a \x
  // escape takes in every hex digit behind it, such as the b after D800. The NULs are JSON
  // escapes, since a real one would end the environment entry.
  const Case cases[] = {
      {"cut after a member", u"{\"image\":\"a\",\"root\":\"C:\\\\proj\"", configWant::endOfInput},
      {"cut inside a string", u"{\"image\":\"exam", configWant::endOfInput},
      {"cut inside an escape", u"{\"image\":\"a\\u00", configWant::endOfInput},
      {"cut after a key", u"{\"image\"", configWant::endOfInput},
      {"10000 levels", validConfigWith(u"\"deep\":" + deep10000), configWant::accepted},
      {"10001 levels", validConfigWith(u"\"deep\":" + deep10001), configWant::invalid},
      {"10001 levels at the top", deep10001, configWant::invalid},
      {"20000 open arrays, never closed", repeated(u"[", 20000), configWant::cutShortOrInvalid},
      {"20000 open objects, never closed", repeated(u"{\"a\":", 20000), configWant::cutShortOrInvalid},
      {"a 4 MiB string", validConfigWith(u"\"big\":\"" + megabytes + u"\""), configWant::accepted},
      {"4 MiB of numbers", validConfigWith(u"\"big\":[" + numbers + u"]"), configWant::accepted},
      {"4 MiB, then a stray letter", validConfigWith(u"\"big\":\"" + megabytes + u"\"") + u"x", configWant::invalid},
      {"4 MiB, cut short", u"{\"big\":\"" + megabytes, configWant::endOfInput},
      {"NUL in the image", u"{\"image\":\"a\\u0000b\",\"root\":\"C:\\\\proj\"}", configWant::nulRefused},
      {"NUL in the root", u"{\"image\":\"a\",\"root\":\"C:\\\\p\\u0000q\"}", configWant::nulRefused},
      {"NUL in an ignored member", validConfigWith(u"\"note\":\"\\u0000\""), configWant::accepted},
      {"NUL in a key: not the key image", u"{\"image\\u0000\":\"a\",\"root\":\"C:\\\\proj\"}", configWant::mustSpecify},
      {"lone high surrogate in the image", u"{\"image\":\"a\xD800" u"b\",\"root\":\"C:\\\\proj\"}", configWant::accepted,
       "a\xEF\xBF\xBD" "b"},
      {"lone low surrogate in the image", u"{\"image\":\"\xDC00\",\"root\":\"C:\\\\proj\"}", configWant::accepted,
       "\xEF\xBF\xBD"},
      {"surrogates in the wrong order", u"{\"image\":\"\xDC00\xD800\",\"root\":\"C:\\\\proj\"}", configWant::accepted,
       "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"lone surrogate between tokens", u"{\xD800\"image\":\"a\",\"root\":\"C:\\\\proj\"}", configWant::invalid},
      {"lone surrogate in a key", u"{\"imag\xDBFF" u"e\":\"a\",\"root\":\"C:\\\\proj\"}", configWant::mustSpecify},
      {"a valid pair stays one character", u"{\"image\":\"\xD83D\xDE00\",\"root\":\"C:\\\\proj\"}",
       configWant::accepted, "\xF0\x9F\x98\x80"},
  };
  copyStandIn(docker + "\\docker.exe");
  const std::string invalidPrefix = "tarq-docker-proxy: invalid TARQ_DOCKER_PROXY_CONFIG: ";
  for (const Case& c : cases) {
    proxyRun run{environment("", docker), work, "C:\\proj\\a.md", "unread input"};
    // The first entry is the configuration variable; it goes, so that the raw one below is the
    // only definition.
    run.environment.erase(run.environment.begin());
    // Passed as UTF-16 units, because a lone surrogate has no valid UTF-8 form.
    run.rawEnvironment.push_back(u"TARQ_DOCKER_PROXY_CONFIG=" + c.config);
    const proxyResult result = runProxy(run);
    const std::optional<dockerRecord> seen = record();
    // Deleted after each case, so that a record found in the next one comes from that case's
    // docker.exe.
    DeleteFileW(wide(recordPath).c_str());
    if (c.want == configWant::accepted) {
      EXPECT_EQ(0u, result.status) << c.what << ": " << result.error.substr(0, 300);
      EXPECT_TRUE(seen) << c.what;
      if (!seen) continue;
      EXPECT_EQ(c.image, seen->arguments.at(seen->arguments.size() - 2)) << c.what;
      EXPECT_EQ("/workspace/a.md", seen->arguments.back()) << c.what;
      continue;
    }
    EXPECT_EQ(1u, result.status) << c.what;
    EXPECT_EQ("", result.output) << c.what;
    EXPECT_FALSE(seen) << c.what << ": docker.exe was started";
    switch (c.want) {
      case configWant::endOfInput:
        EXPECT_EQ(invalidPrefix + "unexpected end of JSON input\n", result.error) << c.what;
        break;
      case configWant::mustSpecify:
        EXPECT_EQ("tarq-docker-proxy: TARQ_DOCKER_PROXY_CONFIG must specify image and root\n", result.error) << c.what;
        break;
      case configWant::nulRefused:
        // The JSON reader accepts the NUL; the refusal comes at the start of docker.exe, whose
        // command line a NUL would cut short.
        EXPECT_EQ("tarq-docker-proxy: failed to run docker.exe: fork/exec " + docker + "\\docker.exe: invalid argument\n",
                  result.error)
            << c.what;
        break;
      // Reached by invalid and cutShortOrInvalid. The reader's wording is left open: the prefix
      // and the single line are checked, and invalid must also differ from the end-of-input
      // message.
      default:
        EXPECT_TRUE(result.error.starts_with(invalidPrefix)) << c.what << ": " << result.error.substr(0, 300);
        if (c.want == configWant::invalid) {
          EXPECT_NE(invalidPrefix + "unexpected end of JSON input\n", result.error) << c.what;
        }
        EXPECT_EQ(1, std::count(result.error.begin(), result.error.end(), '\n')) << c.what;
        EXPECT_TRUE(result.error.ends_with("\n")) << c.what;
    }
    EXPECT_EQ(12u, result.inputLeft) << c.what << ": standard input was read";
  }
}

}  // namespace
}  // namespace tarq::e2e
