// Standard error relayed by the proxy on a real console (ctest runs this
// program on a terminal of its own): translated, shown as its characters,
// a character cut between two pieces shown whole, and beside standard
// output on the same console.
#include <string>

#include "console_harness.h"
#include "proxy_harness.h"

namespace tarq::e2e {
namespace {

class TextConsoleTest : public ProxyTest {
 protected:
  void SetUp() override {
    ProxyTest::SetUp();
    const std::string problem = consoleProblem();
    if (!problem.empty()) GTEST_SKIP() << problem;
  }

  proxyRun textRun(std::string_view translateText) const {
    proxyRun run = typicalRun();
    std::string config = configJson("example/tool:1", "C:\\proj");
    config.pop_back();
    run.environment[0] = "TARQ_DOCKER_PROXY_CONFIG=" + config + ",\"translateText\":" + std::string(translateText) + "}";
    return run;
  }
};

TEST_F(TextConsoleTest, StandardErrorTranslatedAndShownAsItsCharacters) {
  proxyRun run = textRun(R"(["stderr"])");
  run.environment.push_back("TARQ_STANDIN_STDERR=" +
                            script("stderr.bin", "/workspace/caf\xC3\xA9.c:1:2: error: \xE6\x97\xA5 \xFF\n"));
  run.environment.push_back("TARQ_STANDIN_EXIT=1");
  const consoleRun shown = runProxyOnConsole(run, consoleStream::error);
  if (!shown.problem.empty()) GTEST_SKIP() << shown.problem;
  EXPECT_EQ(1u, shown.result.status);
  EXPECT_EQ("C:\\proj\\caf\xC3\xA9.c:1:2: error: \xE6\x97\xA5 \xEF\xBF\xBD\n", shown.shown);
}

// The tool writes standard error in two parts, cut at every byte, and waits
// between them until the test has seen that it waits, so that the proxy
// reads the first part on its own.
TEST_F(TextConsoleTest, CharactersCutBetweenPiecesShownWhole) {
  const std::string text = "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80z /workspace/\xC3\xA9";
  const std::string want = "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80z C:\\proj\\\xC3\xA9";
  for (std::size_t cut = 1; cut < text.size(); ++cut) {
    proxyRun run = textRun(R"(["stderr"])");
    run.goFile = root + "\\go";
    run.goAfterFile = root + "\\waiting";
    run.environment.push_back("TARQ_STANDIN_STDERR=" + script("stderr.bin", text));
    run.environment.push_back("TARQ_STANDIN_STDERR_FIRST=" + std::to_string(cut));
    run.environment.push_back("TARQ_STANDIN_GO=" + run.goFile);
    run.environment.push_back("TARQ_STANDIN_WAITING=" + run.goAfterFile);
    const consoleRun shown = runProxyOnConsole(run, consoleStream::error);
    if (!shown.problem.empty()) GTEST_SKIP() << shown.problem;
    EXPECT_EQ(0u, shown.result.status) << "cut at " << cut;
    EXPECT_EQ(want, shown.shown) << "cut at " << cut;
    DeleteFileW(wide(run.goFile).c_str());
    DeleteFileW(wide(run.goAfterFile).c_str());
  }
}

// Both streams on one console, each relayed by a thread of its own: each
// line shows whole and translated. The tool writes standard output first,
// but the two threads may show them in either order.
TEST_F(TextConsoleTest, BothStreamsOnOneConsole) {
  proxyRun run = textRun(R"(["stdout","stderr"])");
  run.environment.push_back("TARQ_STANDIN_STDOUT=" + script("stdout.bin", "out /workspace/o\xC3\xBCt.txt\n"));
  run.environment.push_back("TARQ_STANDIN_STDERR=" + script("stderr.bin", "err /workspace/\xC3\xA9rr.txt\n"));
  const consoleRun shown = runProxyOnConsole(run, consoleStream::both);
  if (!shown.problem.empty()) GTEST_SKIP() << shown.problem;
  EXPECT_EQ(0u, shown.result.status);
  const std::string out = "out C:\\proj\\o\xC3\xBCt.txt\n", err = "err C:\\proj\\\xC3\xA9rr.txt\n";
  EXPECT_TRUE(shown.shown == out + err || shown.shown == err + out) << shown.shown;
}

}  // namespace
}  // namespace tarq::e2e
