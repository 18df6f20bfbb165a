// Text on both streams through the real proxy: with translateText, the
// container paths in what the tool writes as text come back as host paths,
// on standard output and on standard error, as they come; without it, both
// streams are what the tool wrote and docker.exe writes standard error
// itself.
#include <string>
#include <vector>

#include "proxy_harness.h"

namespace tarq::e2e {
namespace {

// Arguments that mount D:\data at /tarq-host/1 beside the root C:\proj.
const std::vector<std::string> addedFolder = {"D:\\data\\x.csv"};

std::string configWith(std::string_view translateText) {
  std::string config = configJson("example/tool:1", "C:\\proj");
  if (translateText.empty()) return config;
  config.pop_back();
  return config + ",\"translateText\":" + std::string(translateText) + "}";
}

class TextTest : public ProxyTest {
 protected:
  // The stand-in in Docker, the configuration with translateText as given
  // (empty: no such key), the stand-in writing stdout and stderr.
  proxyRun textRun(std::string_view translateText, const std::string& out, const std::string& err) const {
    proxyRun run = typicalRun(commandLineOf(addedFolder));
    run.environment[0] = "TARQ_DOCKER_PROXY_CONFIG=" + configWith(translateText);
    if (!out.empty()) run.environment.push_back("TARQ_STANDIN_STDOUT=" + script("out.txt", out));
    if (!err.empty()) run.environment.push_back("TARQ_STANDIN_STDERR=" + script("err.txt", err));
    return run;
  }
};

const std::string toolOutput =
    "compiling /workspace/src/a.c\n"
    "{\"file\":\"/tarq-host/1/x.csv\",\"rows\":9007199254740993}\n";
const std::string toolError =
    "/workspace/src/a.c:3:1: error: unknown type name 'x'\r\n"
    "  File \"/tarq-host/1/x.csv\", line 3\n"
    "\x1b[01;31m/workspace/src/b.c:1:\x1b[m done";

TEST_F(TextTest, BothStreamsTranslated) {
  for (const std::uint32_t status : {0u, 3u}) {
    proxyRun run = textRun(R"(["stdout","stderr"])", toolOutput, toolError);
    run.environment.push_back("TARQ_STANDIN_EXIT=" + std::to_string(status));
    const proxyResult result = runProxy(run);
    EXPECT_EQ(status, result.status) << result.error;
    EXPECT_EQ("compiling C:\\proj\\src\\a.c\n{\"file\":\"D:\\\\data\\\\x.csv\",\"rows\":9007199254740993}\n",
              result.output);
    EXPECT_EQ("C:\\proj\\src\\a.c:3:1: error: unknown type name 'x'\r\n"
              "  File \"D:\\data\\x.csv\", line 3\n"
              "\x1b[01;31mC:\\proj\\src\\b.c:1:\x1b[m done",
              result.error);
  }
}

// Standard error on a file of the caller's: docker.exe writes it itself
// unless "stderr" is asked for, and the stand-in says what it has.
TEST_F(TextTest, EachStreamTranslatedOnlyWhenAskedFor) {
  struct Case {
    std::string_view translateText;
    bool output, error;
  };
  const Case cases[] = {{"", false, false}, {"null", false, false}, {"[]", false, false},
                        {R"(["stdout"])", true, false}, {R"(["stderr"])", false, true}};
  for (const Case& c : cases) {
    const std::string errorFile = root + "\\stderr.txt";
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const HANDLE file = CreateFileW(wide(errorFile).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                                    0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    proxyRun run = textRun(c.translateText, "a /workspace/x\n", toolError);
    run.standardError = file;
    run.environment.push_back("TARQ_STANDIN_REPORT_STDERR=1");
    const proxyResult result = runProxy(run);
    CloseHandle(file);
    EXPECT_EQ(0u, result.status) << c.translateText;
    const std::string handle = result.output.substr(0, result.output.find('\n'));
    if (c.error) {
      EXPECT_EQ("stderr: pipe", handle) << c.translateText;
    } else {
      EXPECT_TRUE(handle.starts_with("stderr: file ") && handle.ends_with("\\stderr.txt")) << c.translateText << ": " << handle;
    }
    EXPECT_EQ(c.output ? "a C:\\proj\\x\n" : "a /workspace/x\n", result.output.substr(handle.size() + 1)) << c.translateText;
    const std::string wantError = c.error ? "C:\\proj\\src\\a.c:3:1: error: unknown type name 'x'\r\n"
                                            "  File \"D:\\data\\x.csv\", line 3\n"
                                            "\x1b[01;31mC:\\proj\\src\\b.c:1:\x1b[m done"
                                          : toolError;
    EXPECT_EQ(wantError, readFile(errorFile).value_or("(no file)")) << c.translateText;
  }
}

// One JSON Lines record, as the tool writes it and as the text rule gives
// it back: changed only inside its string.
const std::string jsonLine = "{\"file\": \"/workspace/a\"}";
const std::string jsonLineTranslated = "{\"file\": \"C:\\\\proj\\\\a\"}";

// What the tool writes before it waits for an answer shows while it waits:
// the stand-in writes it, then waits until the test has read it from the
// proxy (or gives up with status 99). Standard error is never held as one
// document: a JSON line on it shows at once, by the text rule.
TEST_F(TextTest, ShownWhileTheToolWaits) {
  struct Case {
    std::string what;
    std::string_view translateText;
    bool onError;
    std::string written, first;
    std::string shown;  // what must come through before the tool goes on
    std::string want;
  };
  const std::string prompt = "Overwrite /workspace/a.txt? [y/N] ";
  const std::string promptTranslated = "Overwrite C:\\proj\\a.txt? [y/N] ";
  const Case cases[] = {
      {"a prompt on standard error", R"(["stderr","stdout"])", true, prompt + "y\nwrote /workspace/a.txt\n", prompt,
       promptTranslated, promptTranslated + "y\nwrote C:\\proj\\a.txt\n"},
      {"a prompt on standard output", R"(["stdout","stderr"])", false, "Password for /tarq-host/1/key: ok\n",
       "Password for /tarq-host/1/key: ", "Password for D:\\data\\key: ", "Password for D:\\data\\key: ok\n"},
      {"a JSON line on standard error, CR LF kept", R"(["stderr"])", true, jsonLine + "\r\ndone\n", jsonLine + "\r\n",
       jsonLineTranslated + "\r\n", jsonLineTranslated + "\r\ndone\n"},
      {"a prompt on standard error after a JSON line", R"(["stderr"])", true, jsonLine + "\n" + prompt + "y\n",
       jsonLine + "\n" + prompt, jsonLineTranslated + "\n" + promptTranslated,
       jsonLineTranslated + "\n" + promptTranslated + "y\n"},
  };
  for (const Case& c : cases) {
    proxyRun run = c.onError ? textRun(c.translateText, "", c.written) : textRun(c.translateText, c.written, "");
    run.goFile = root + "\\go";
    (c.onError ? run.goWhenError : run.goWhen) = c.shown;
    run.environment.push_back((c.onError ? "TARQ_STANDIN_STDERR_FIRST=" : "TARQ_STANDIN_STDOUT_FIRST=") +
                              std::to_string(c.first.size()));
    run.environment.push_back("TARQ_STANDIN_GO=" + run.goFile);
    const proxyResult result = runProxy(run);
    EXPECT_EQ(0u, result.status) << c.what << " did not show while the tool waited; standard error: " << result.error;
    EXPECT_EQ(c.want, c.onError ? result.error : result.output) << c.what;
    DeleteFileW(wide(run.goFile).c_str());
  }
}

// What the text rule still holds when the tool ends is written, translated,
// as the tool ended it: standard error is never held as one document, so a
// JSON line keeps its own line ending, or none.
TEST_F(TextTest, StandardErrorEndsAsTheToolEndedIt) {
  struct Case {
    std::string what, written, want;
  };
  const Case cases[] = {
      {"one JSON line, CR LF kept", jsonLine + "\r\n", jsonLineTranslated + "\r\n"},
      {"one JSON line without a line ending, no line feed added", jsonLine, jsonLineTranslated},
      {"a path as the last bytes, translated", "error in /workspace/src/a.c", "error in C:\\proj\\src\\a.c"},
  };
  for (const Case& c : cases) {
    const proxyResult result = runProxy(textRun(R"(["stderr"])", "", c.written));
    EXPECT_EQ(0u, result.status) << c.what << ": " << result.error;
    EXPECT_EQ(c.want, result.error) << c.what;
  }
}

TEST_F(TextTest, AfterANulByteTheStreamPassesUnchanged) {
  const std::string nul(1, '\0');
  const std::string written = "/workspace/a\n" + nul + "/workspace/b\n\xff\x01/tarq-host/1\n";
  const std::string want = "C:\\proj\\a\n" + nul + "/workspace/b\n\xff\x01/tarq-host/1\n";
  const proxyResult result = runProxy(textRun(R"(["stdout","stderr"])", written, written));
  EXPECT_EQ(0u, result.status) << result.error;
  EXPECT_EQ(want, result.output);
  EXPECT_EQ(want, result.error);
}

// Many pieces, every line with a path, on both streams at once.
TEST_F(TextTest, LongTextOnBothStreams) {
  std::string written, want;
  for (int line = 0; written.size() < 3'000'000; ++line) {
    const std::string n = std::to_string(line);
    written += "/workspace/src/f" + n + ".c:" + n + ":5: warning: unused variable 'v" + n + "'\n";
    want += "C:\\proj\\src\\f" + n + ".c:" + n + ":5: warning: unused variable 'v" + n + "'\n";
  }
  proxyRun run = textRun(R"(["stdout","stderr"])", written, written);
  run.environment.push_back("TARQ_STANDIN_EXIT=7");
  const proxyResult result = runProxy(run);
  EXPECT_EQ(7u, result.status);
  EXPECT_TRUE(want == result.output) << "output of " << result.output.size() << " bytes";
  EXPECT_TRUE(want == result.error) << "error of " << result.error.size() << " bytes";
}

// Nobody reads standard error: the proxy stops writing it, still reads
// docker.exe's to the end (so the tool never blocks) and ends with its
// status; standard output is unharmed.
TEST_F(TextTest, ReaderOfStandardErrorGoesAway) {
  const std::string error(5'000'000, 'e');
  proxyRun run = textRun(R"(["stderr"])", "a /workspace/x\n", error);
  run.closeError = true;
  run.environment.push_back("TARQ_STANDIN_EXIT=4");
  const proxyResult result = runProxy(run);
  EXPECT_EQ(4u, result.status);
  EXPECT_EQ("a /workspace/x\n", result.output);
}

}  // namespace
}  // namespace tarq::e2e
