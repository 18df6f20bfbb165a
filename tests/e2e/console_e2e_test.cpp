// The proxy on a real console (ctest runs this program on a terminal of its
// own): what a console shows of its output, and Ctrl+C and Ctrl+Break, sent
// to the processes on the console while docker.exe runs and after it has
// ended.
#include <chrono>
#include <cstdint>
#include <future>
#include <optional>
#include <string>

#include "console_harness.h"
#include "process_harness.h"
#include "proxy_harness.h"

namespace tarq::e2e {
namespace {

class ConsoleTest : public ProxyTest {
 protected:
  void SetUp() override {
    ProxyTest::SetUp();
    const std::string problem = consoleProblem();
    if (!problem.empty()) GTEST_SKIP() << problem;
    keepRunningOnInterrupt();
  }

  // docker.exe gets the event as it would on its own and, as the Docker CLI
  // does, has the tool end with 130 and a partial result; the proxy relays
  // it all. Whether the proxy relays output live or at the end, it has all
  // of it once it has ended.
  void expectInterruptIsDockers(DWORD event, const std::string& name) {
    proxyRun run = typicalRun();
    const std::string ready = root + "\\ready";
    run.environment.push_back("TARQ_STANDIN_CTRL_C=" + ready);
    std::future<proxyResult> running = runProxyInBackground(run);
    ASSERT_TRUE(waitForFile(ready, running)) << "the stand-in never got ready";
    ASSERT_TRUE(sendConsoleEvent(event)) << "GenerateConsoleCtrlEvent failed: " << GetLastError();
    const proxyResult result = running.get();
    EXPECT_EQ(130u, result.status) << result.error;
    EXPECT_EQ("line 1\nline 2\nline 3\npartial result after " + name + "\n", result.output);
    EXPECT_EQ("", result.error);
  }

  // The status that the system's default action gives a process on Ctrl+C
  // (STATUS_CONTROL_C_EXIT on Windows): the stand-in, started directly,
  // sleeps without a handler of its own.
  std::optional<std::uint32_t> statusOnDefaultInterrupt() {
    proxyRun run = typicalRun();
    run.program = docker + "\\docker.exe";
    const std::string pidFile = root + "\\plain.pid";
    run.environment.push_back("TARQ_STANDIN_PID=" + pidFile);
    run.environment.push_back("TARQ_STANDIN_SLEEP=60000");
    std::future<proxyResult> running = runProxyInBackground(run);
    if (!waitForFile(pidFile, running) || !sendConsoleEvent(CTRL_C_EVENT)) return std::nullopt;
    return running.get().status;
  }
};

// UTF-8 output is shown as its characters, whatever the console's code page.
TEST_F(ConsoleTest, OutputShownAsItsCharacters) {
  struct Case {
    std::string output, want;
  };
  const Case cases[] = {
      {"caf\xC3\xA9 na\xC3\xAFve \xC3\x84rger \xC3\xB1\n", "caf\xC3\xA9 na\xC3\xAFve \xC3\x84rger \xC3\xB1\n"},
      {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E \xE4\xB8\xAD\xE6\x96\x87",
       "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E \xE4\xB8\xAD\xE6\x96\x87"},
      {"bad \xFF byte\n", "bad \xEF\xBF\xBD byte\n"},  // shown as U+FFFD
      {"two\nlines\n", "two\nlines\n"},
  };
  for (const Case& c : cases) {
    proxyRun run = typicalRun();
    run.environment.push_back("TARQ_STANDIN_STDOUT=" + script("stdout.bin", c.output));
    const consoleRun shown = runProxyOnConsole(run);
    if (!shown.problem.empty()) GTEST_SKIP() << shown.problem;
    EXPECT_EQ(0u, shown.result.status) << shown.result.error;
    EXPECT_EQ(c.want, shown.shown);
  }
}

// A trace to a console is shown as its characters too: the root's "Ü"
// stands in the traced command line.
TEST_F(ConsoleTest, TraceShownAsItsCharacters) {
  proxyRun run = typicalRun();
  run.environment[0] = "TARQ_DOCKER_PROXY_CONFIG=" + configJson("example/tool:1", "C:\\\xC3\x9C" "bung");
  run.environment.push_back("TARQ_DOCKER_PROXY_TRACE=1");
  const consoleRun shown = runProxyOnConsole(run, consoleStream::error);
  if (!shown.problem.empty()) GTEST_SKIP() << shown.problem;
  EXPECT_EQ(0u, shown.result.status);
  EXPECT_NE(std::string::npos, shown.shown.find(" tarq-docker-proxy: configuration: ")) << shown.shown;
  // The command line is wider than the screen: its rows are joined again.
  std::string joined = shown.shown;
  std::erase(joined, '\n');
  EXPECT_NE(std::string::npos, joined.find("source=C:\\\xC3\x9C" "bung,target=/workspace")) << shown.shown;
}

// A character whose bytes come in two pieces is shown whole: the tool
// writes the text in two parts, cut at every byte, and waits between them
// until the test has seen that it waits, so that the proxy reads the first
// part on its own.
TEST_F(ConsoleTest, CharactersCutBetweenPiecesShownWhole) {
  const std::string text = "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80z";  // a, e acute, a CJK character, an emoji, z
  for (std::size_t cut = 1; cut < text.size(); ++cut) {
    proxyRun run = typicalRun();
    run.goFile = root + "\\go";
    run.goAfterFile = root + "\\waiting";
    run.environment.push_back("TARQ_STANDIN_STDOUT=" + script("stdout.bin", text));
    run.environment.push_back("TARQ_STANDIN_STDOUT_FIRST=" + std::to_string(cut));
    run.environment.push_back("TARQ_STANDIN_GO=" + run.goFile);
    run.environment.push_back("TARQ_STANDIN_WAITING=" + run.goAfterFile);
    const consoleRun shown = runProxyOnConsole(run);
    if (!shown.problem.empty()) GTEST_SKIP() << shown.problem;
    EXPECT_EQ(0u, shown.result.status) << "cut at " << cut << ": " << shown.result.error;
    EXPECT_EQ(text, shown.shown) << "cut at " << cut;
    DeleteFileW(wide(run.goFile).c_str());
    DeleteFileW(wide(run.goAfterFile).c_str());
  }
}

// The tool gets a terminal only with "terminal": "auto" and the proxy's
// standard input, output and error all on the console; then "-t" follows
// "-i", with the console window's size. Anything redirected keeps the
// vector as it always was.
TEST_F(ConsoleTest, TerminalOnlyWhenAllThreeStreamsAreTheConsole) {
  struct Case {
    std::string what, key;
    bool inputOnConsole;
    consoleStream onConsole;
    bool terminal;
  };
  const std::string automatic = R"(,"terminal":"auto")";
  const Case cases[] = {
      {"auto, all three on the console", automatic, true, consoleStream::both, true},
      {"auto, input from a pipe", automatic, false, consoleStream::both, false},
      {"auto, output to a pipe", automatic, true, consoleStream::error, false},
      {"auto, error to a pipe", automatic, true, consoleStream::output, false},
      {"without the key", "", true, consoleStream::both, false},
      {"never", R"(,"terminal":"never")", true, consoleStream::both, false},
  };
  const HANDLE input = consoleInput();
  ASSERT_NE(INVALID_HANDLE_VALUE, input) << "no console input: " << GetLastError();
  for (const Case& c : cases) {
    proxyRun run = typicalRun("a");
    std::string config = configJson("example/tool:1", "C:\\proj");
    config.insert(config.size() - 1, c.key);
    run.environment[0] = "TARQ_DOCKER_PROXY_CONFIG=" + config;
    if (c.inputOnConsole) run.standardInput = input;
    const consoleRun shown = runProxyOnConsole(run, c.onConsole);
    if (!shown.problem.empty()) GTEST_SKIP() << shown.problem;
    ASSERT_EQ(0u, shown.result.status) << c.what << ": " << shown.result.error;
    const std::optional<dockerRecord> got = record();
    ASSERT_TRUE(got.has_value()) << c.what << ": docker.exe never ran";
    std::vector<std::string> want = dockerHead("C:\\proj");
    if (c.terminal) {
      want.insert(want.begin() + 4, {"-t", "-e", "COLUMNS=" + std::to_string(shown.columns), "-e",
                                     "LINES=" + std::to_string(shown.lines)});
    }
    want.insert(want.end(), {"example/tool:1", "a"});
    EXPECT_EQ(want, got->arguments) << c.what;
  }
  CloseHandle(input);
}

TEST_F(ConsoleTest, CtrlCWhileDockerRunsIsDockers) { expectInterruptIsDockers(CTRL_C_EVENT, "Ctrl+C"); }

TEST_F(ConsoleTest, CtrlBreakWhileDockerRunsIsDockers) {
  // Sent once to this program alone first, to learn whether the system can.
  if (!GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, GetCurrentProcessId())) {
    GTEST_SKIP() << "this system cannot send Ctrl+Break: GenerateConsoleCtrlEvent fails with error " << GetLastError()
                 << " (Wine 8 sends only Ctrl+C)";
  }
  expectInterruptIsDockers(CTRL_BREAK_EVENT, "Ctrl+Break");
}

// Once docker.exe has ended, Ctrl+C ends the proxy by the system's default
// action, also while a late writer still holds its output, and the late
// writer goes with it.
TEST_F(ConsoleTest, CtrlCAfterDockerEndedEndsTheProxy) {
  const std::optional<std::uint32_t> defaultStatus = statusOnDefaultInterrupt();
  ASSERT_TRUE(defaultStatus) << "no process on this console could be sent Ctrl+C";
  ASSERT_NE(5u, *defaultStatus);
  proxyRun run = typicalRun();
  const std::string childFile = root + "\\child.pid";
  run.environment.push_back("TARQ_STANDIN_EXIT=5");
  run.environment.push_back("TARQ_STANDIN_CHILD=" + childFile);
  run.environment.push_back("TARQ_STANDIN_CHILD_HOLDS_OUTPUT=1");
  std::future<proxyResult> running = runProxyInBackground(run);
  const std::optional<DWORD> childId = processIdIn(waitForFile(childFile, running));
  ASSERT_TRUE(childId) << "the late writer never wrote its process id";
  const HANDLE child = openRunningProcess(*childId, docker + "\\docker.exe");
  ASSERT_NE(nullptr, child);
  // docker.exe has ended, but the proxy may not have seen it yet; until it
  // has, each Ctrl+C is left to docker.exe. Sent again until the proxy ends.
  for (int sent = 0; sent < 300; ++sent) {
    ASSERT_TRUE(sendConsoleEvent(CTRL_C_EVENT)) << "GenerateConsoleCtrlEvent failed: " << GetLastError();
    if (running.wait_for(std::chrono::milliseconds(200)) == std::future_status::ready) break;
  }
  // The late writer's full minute, and the status 5 of docker.exe, would
  // mean that the proxy waited for the end of its output instead.
  EXPECT_EQ(*defaultStatus, running.get().status);
  EXPECT_TRUE(millisecondsUntilEnd(child)) << "the late writer ran on after the proxy had ended";
}

}  // namespace
}  // namespace tarq::e2e
