// Large runs: hundreds of megabytes of output, a 100 MB JSON document,
// thousands of arguments, one very long argument, and a command line too
// long for the system. Time and memory are printed, never checked.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "generated_output.h"
#include "proxy_harness.h"

namespace tarq::e2e {
namespace {

// A double, so that sizes divided by it keep their fraction until printf rounds them.
constexpr double megabyte = 1 << 20;

void printFigures(const char* what, const proxyResult& result, std::chrono::steady_clock::duration elapsed) {
  std::printf("[ figures  ] %s: %.1f s, proxy peak working set %.0f MB, peak pagefile %.0f MB\n", what,
              std::chrono::duration<double>(elapsed).count(), result.peakWorkingSet / megabyte,
              result.peakPagefile / megabyte);
}

TEST_F(ProxyTest, FiveHundredMegabytesRelayedIntact) {
  // 524288000, computed as an unsigned int before it is widened, which still fits in 32 bits.
  constexpr std::uint64_t size = 500u << 20;
  proxyRun run = typicalRun();
  run.digestOutput = true;
  run.environment.push_back("TARQ_STANDIN_STDOUT_SIZE=" + std::to_string(size));
  const auto start = std::chrono::steady_clock::now();
  const proxyResult result = runProxy(run);
  printFigures("500 MB relayed", result, std::chrono::steady_clock::now() - start);
  EXPECT_EQ(0u, result.status) << result.error;
  EXPECT_EQ("", result.error);
  const std::optional<dockerRecord> seen = record();
  ASSERT_TRUE(seen);
  // Checked by itself, since the two digests would also agree on an output that was too short.
  EXPECT_EQ(size, seen->output.size);
  EXPECT_EQ(seen->output, result.outputSeen) << "what the proxy wrote is not what docker.exe wrote";
}

TEST_F(ProxyTest, HundredMegabyteJsonTranslated) {
  constexpr std::uint64_t records = 760000;  // about 105 MB
  proxyRun run = typicalRun(commandLineOf({"D:\\data\\x.csv"}));  // mounts D:\data at /tarq-host/1
  run.digestOutput = true;
  run.environment.push_back("TARQ_STANDIN_STDOUT_JSON=" + std::to_string(records));
  const auto start = std::chrono::steady_clock::now();
  const proxyResult result = runProxy(run);
  printFigures("100 MB JSON translated", result, std::chrono::steady_clock::now() - start);
  EXPECT_EQ(0u, result.status) << result.error;
  EXPECT_EQ("", result.error);
  const std::optional<dockerRecord> seen = record();
  ASSERT_TRUE(seen);
  // If the generated records ever shrink, this fails instead of letting the test quietly cover
  // less.
  EXPECT_GE(seen->output.size, 100u << 20);
  // The same generator writes the expected text with the host's forms: /workspace/d1/f1.md in
  // record 1 becomes C:\\proj\\d1\\f1.md, its backslashes doubled as JSON needs. The translated
  // output ends with a line break, hence the one added here.
  outputDigest want;
  want.add(generatedJson(records, hostForms) + "\n");
  EXPECT_EQ(want, result.outputSeen) << "translated output differs (" << result.outputSeen.size << " bytes, want "
                                     << want.size << ")";
}

TEST_F(ProxyTest, FiveThousandArguments) {
  std::vector<std::string> arguments, want;
  // About 29000 characters with the blanks, so the command lines of both the proxy and docker.exe
  // stay within the system's limit.
  for (int i = 0; i < 5000; ++i) {
    arguments.push_back(std::string("x").append(std::to_string(i)));
    want.push_back(arguments.back());
  }
  // A few paths among them, one of which adds a mount.
  arguments[0] = "C:\\proj\\a";
  want[0] = "/workspace/a";
  // D:\b and D:\c lie in the same folder, D:\, so they share one mount, number 1.
  arguments[2500] = "D:\\b";
  want[2500] = "/tarq-host/1/b";
  arguments[4999] = "D:\\c";
  want[4999] = "/tarq-host/1/c";
  proxyRun run = typicalRun(commandLineOf(arguments));
  const proxyResult result = runProxy(run);
  EXPECT_EQ(0u, result.status) << result.error;
  const std::optional<dockerRecord> seen = record();
  ASSERT_TRUE(seen);
  // Eight elements, then --mount at 8, its value at 9 and the image at 10; the tool's arguments
  // begin at 11.
  ASSERT_EQ(11 + want.size(), seen->arguments.size());
  EXPECT_EQ("type=bind,source=D:\\,target=/tarq-host/1,readonly", seen->arguments[9]);
  EXPECT_EQ(want, std::vector<std::string>(seen->arguments.begin() + 11, seen->arguments.end()));
}

TEST_F(ProxyTest, OneArgumentOfThirtyThousandCharacters) {
  std::string argument = "C:\\proj", want = "/workspace";
  // Each pass adds 9 characters, so the length goes from 7 to 29977 in 3330 passes. The last
  // element then brings a backslash, 19 times z and .md, 23 characters, to make exactly 30000.
  for (int i = 0; argument.size() + 30 < 30000; ++i) {
    const std::string element = "segment" + std::to_string(i % 10);
    argument.append("\\").append(element);
    want.append("/").append(element);
  }
  const std::string last = std::string(30000 - argument.size() - 4, 'z') + ".md";
  argument.append("\\").append(last);
  want.append("/").append(last);
  ASSERT_EQ(30000u, argument.size());
  proxyRun run = typicalRun(commandLineOf({argument}));
  const proxyResult result = runProxy(run);
  EXPECT_EQ(0u, result.status) << result.error;
  const std::optional<dockerRecord> seen = record();
  ASSERT_TRUE(seen);
  // The path lies under the root and adds no mount: eight elements, the image and the argument.
  ASSERT_EQ(10u, seen->arguments.size());
  EXPECT_EQ(want, seen->arguments.back());
}

// The proxy's own command line fits, but docker.exe's may not: up to the
// system's limit docker.exe receives every element; beyond it the start
// fails cleanly with the system's message, and nothing is started with a
// command line cut short.
TEST_F(ProxyTest, CommandLineAtAndOverTheSystemLimit) {
  std::vector<std::string> head = dockerHead("C:\\proj");
  head.push_back("example/tool:1");
  // The option is all letters and needs no quoting, so each e adds exactly one character to
  // docker.exe's command line.
  const std::size_t lengthWithoutOption = commandLineOf(head).size() + 1;  // the option and its blank
  std::vector<std::string> folders;
  for (int i = 0; i < 2500; ++i) folders.push_back("D:\\" + std::to_string(i) + "\\f");  // each adds a mount
  struct Case {
    const char* what;
    std::vector<std::string> extraArgs;
    std::string arguments;
    bool starts;
  };
  // CreateProcessW takes 32767 characters including the closing NUL, so 32766 is the longest line
  // that starts. The 2500 paths take about 24000 characters on the proxy's line, but with over 50
  // for each mount docker.exe's line passes 100000.
  const Case cases[] = {
      {"a command line of 32766 characters", {std::string(32766 - lengthWithoutOption, 'e')}, "", true},
      {"a command line of 32767 characters", {std::string(32767 - lengthWithoutOption, 'e')}, "", false},
      {"one extra option of 40000 characters", {std::string(40000, 'e')}, "", false},
      {"2500 arguments, each mounting a folder", {}, commandLineOf(folders), false},
  };
  copyStandIn(docker + "\\docker.exe");
  const std::string prefix = "tarq-docker-proxy: failed to run docker.exe: fork/exec " + docker + "\\docker.exe: ";
  for (const Case& c : cases) {
    // The proxy itself has to start, or the run would fail before it reaches the start of
    // docker.exe.
    ASSERT_LT(c.arguments.size(), 32000u) << c.what;
    const std::string config = configJson("example/tool:1", "C:\\proj", c.extraArgs);
    const proxyResult result = runProxy({environment(config, docker), work, c.arguments, "input"});
    const std::optional<dockerRecord> seen = record();
    DeleteFileW(wide(recordPath).c_str());
    if (c.starts) {
      EXPECT_EQ(0u, result.status) << c.what << ": " << result.error;
      ASSERT_TRUE(seen) << c.what;
      EXPECT_EQ(32766u, seen->commandLine.size()) << c.what;
      EXPECT_EQ(c.extraArgs[0], seen->arguments.at(8)) << c.what;
      EXPECT_EQ("example/tool:1", seen->arguments.back()) << c.what;
      continue;
    }
    EXPECT_EQ(1u, result.status) << c.what;
    EXPECT_EQ("", result.output) << c.what;
    EXPECT_FALSE(seen) << c.what << ": docker.exe was started with " << (seen ? seen->commandLine.size() : 0)
                       << " characters";
    EXPECT_TRUE(result.error.starts_with(prefix)) << c.what << ": " << result.error;
    // The 1 is the line break, so at least one character must follow the prefix. The system's
    // words can differ between systems and are not compared.
    EXPECT_GT(result.error.size(), prefix.size() + 1) << c.what << ": no system message";
    EXPECT_EQ(1, std::count(result.error.begin(), result.error.end(), '\n')) << c.what << ": " << result.error;
    EXPECT_TRUE(result.error.ends_with("\n")) << c.what;
    // The message brings its own line break, so the format has none.
    std::printf("[ figures  ] %s: %s", c.what, result.error.c_str());
  }
}

}  // namespace
}  // namespace tarq::e2e
