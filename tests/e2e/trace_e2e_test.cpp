// TARQ_DOCKER_PROXY_TRACE through the real proxy and the stand-in: the
// traced command line is the one docker.exe received, byte for byte; a
// trace file is appended to; a trace never changes the run, not even when
// it cannot be written; and a run that fails leaves its trace too.
#include <optional>
#include <string>
#include <vector>

#include "proxy_harness.h"

namespace tarq::e2e {
namespace {

constexpr std::string_view lineStart = " tarq-docker-proxy: ";

// A trace's lines, each checked for its time of day and cut down to its
// event.
std::vector<std::string> traceEvents(std::string_view trace) {
  std::vector<std::string> events;
  while (!trace.empty()) {
    const std::size_t end = trace.find('\n');
    EXPECT_NE(std::string_view::npos, end) << "a line without its line feed: " << trace;
    const std::string_view line = trace.substr(0, end);
    trace.remove_prefix(end == std::string_view::npos ? trace.size() : end + 1);
    const bool timed = line.size() > 12 && line[2] == ':' && line[5] == ':' && line[8] == '.' &&
                       line.substr(12).starts_with(lineStart);
    EXPECT_TRUE(timed) << "not a trace line: " << line;
    if (timed) events.emplace_back(line.substr(12 + lineStart.size()));
  }
  return events;
}

class TraceTest : public ProxyTest {
 protected:
  proxyRun tracedRun(std::string arguments = {}, std::string_view config = {}) {
    proxyRun run = typicalRun(std::move(arguments));
    if (!config.empty()) run.environment[0] = "TARQ_DOCKER_PROXY_CONFIG=" + std::string(config);
    traceFile = root + "\\trace.log";
    run.environment.push_back("TARQ_DOCKER_PROXY_TRACE=" + traceFile);
    return run;
  }

  std::vector<std::string> tracedEvents() const {
    const std::optional<std::string> text = readFile(traceFile);
    EXPECT_TRUE(text) << "no trace file";
    return traceEvents(text.value_or(""));
  }

  // What the stock proxy looks for beside itself.
  std::string stockFile() const { return proxyPath + ".json"; }

  std::string traceFile;
};

// Every event of a run, in order: the command line as docker.exe got it,
// byte for byte, quoting included; the exit status in all 32 bits, checked
// here on the Windows side; the bytes relayed on both streams.
TEST_F(TraceTest, EveryEventAndTheCommandLineDockerReceived) {
  const std::string config = R"({"image":"example/tool:1","root":"C:\\proj","translateText":["stderr"]})";
  proxyRun run = tracedRun(R"("C:\proj\a b.txt" x\"y "D:\out dir\\" "" --env=Z=1)", config);
  run.environment.push_back("TARQ_STANDIN_STDOUT=" + script("out.json", R"({"file":"/workspace/a b.txt"})"));
  run.environment.push_back("TARQ_STANDIN_STDERR=" + script("err.txt", "warning: /workspace/a b.txt\n"));
  run.environment.push_back("TARQ_STANDIN_EXIT=3000000000");
  const proxyResult result = runProxy(run);
  EXPECT_EQ(3000000000u, result.status) << result.error;
  EXPECT_EQ("{\"file\":\"C:\\\\proj\\\\a b.txt\"}\n", result.output);
  EXPECT_EQ("warning: C:\\proj\\a b.txt\n", result.error);
  const std::optional<dockerRecord> seen = record();
  ASSERT_TRUE(seen);
  const std::vector<std::string> want = {
      "configuration: TARQ_DOCKER_PROXY_CONFIG, as there is no file " + stockFile(),
      "working folder: /workspace, the root",
      "docker.exe found: " + seen->modulePath,
      "command line: " + seen->commandLine,  // no environment option before the image: nothing masked
      "end: exit status 3000000000 (0xB2D05E00), wall time ",
  };
  const std::vector<std::string> events = tracedEvents();
  ASSERT_EQ(want.size(), events.size());
  for (std::size_t i = 0; i + 1 < want.size(); ++i) EXPECT_EQ(want[i], events[i]);
  EXPECT_EQ(docker + "\\docker.exe", seen->modulePath);
  EXPECT_TRUE(events.back().starts_with(want.back())) << events.back();
  const std::string streams = "; standard output: " + std::to_string(result.output.size()) +
                              " bytes, one JSON document, held and translated; standard error: " +
                              std::to_string(result.error.size()) + " bytes, relayed";
  EXPECT_TRUE(events.back().ends_with(streams)) << events.back();
}

// The values of docker.exe's environment options are masked, and only
// those: the tool's own arguments after the image stay, and docker.exe
// still gets every value.
TEST_F(TraceTest, EnvironmentValuesMasked) {
  const std::string config = configJson("example/tool:1", "C:\\proj",
                                        {"-e", "TOKEN=s3cret", "--env", "PASS=two words", "--env=KEY=k3y", "-e",
                                         "HOME", "-eSHORT=sh0rt"});
  const proxyResult result = runProxy(tracedRun("-e X=visible", config));
  EXPECT_EQ(0u, result.status) << result.error;
  const std::optional<dockerRecord> seen = record();
  ASSERT_TRUE(seen);
  std::string masked = seen->commandLine;
  for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
           {"TOKEN=s3cret", "TOKEN=***"},
           {"\"PASS=two words\"", "PASS=***"},
           {"KEY=k3y", "KEY=***"},
           {"SHORT=sh0rt", "SHORT=***"}}) {
    const std::size_t at = masked.find(from);
    ASSERT_NE(std::string::npos, at) << from << " is not in " << masked;
    masked.replace(at, from.size(), to);
  }
  const std::vector<std::string> events = tracedEvents();
  ASSERT_EQ(5u, events.size());
  EXPECT_EQ("command line: " + masked, events[3]);
  EXPECT_TRUE(events[3].ends_with(" -e HOME -eSHORT=*** example/tool:1 -e X=visible")) << events[3];
}

// Two runs append to one file, after what it already held; the second
// run's stand-in writes plain text, which is streamed.
TEST_F(TraceTest, FileAppendedByTwoRuns) {
  proxyRun run = tracedRun();
  writeFile(traceFile, "a line from before\n");
  EXPECT_EQ(0u, runProxy(run).status);
  run.environment.push_back("TARQ_STANDIN_STDOUT=" + script("out.txt", "plain\n"));
  const proxyResult second = runProxy(run);
  EXPECT_EQ(0u, second.status) << second.error;
  EXPECT_EQ("plain\n", second.output);
  const std::optional<std::string> text = readFile(traceFile);
  ASSERT_TRUE(text);
  ASSERT_TRUE(text->starts_with("a line from before\n")) << *text;
  const std::vector<std::string> events = traceEvents(std::string_view(*text).substr(19));
  ASSERT_EQ(10u, events.size()) << *text;
  EXPECT_TRUE(events[0].starts_with("configuration: ")) << events[0];
  EXPECT_TRUE(events[4].ends_with("standard output: 0 bytes, streamed; standard error: written by docker.exe directly"))
      << events[4];
  EXPECT_TRUE(events[5].starts_with("configuration: ")) << events[5];
  EXPECT_TRUE(events[9].ends_with("standard output: 6 bytes, streamed; standard error: written by docker.exe directly"))
      << events[9];
}

// The variable's values, the run the same in every row: the stand-in's
// output and its status. Standard error holds the trace, one warning line,
// or nothing.
TEST_F(TraceTest, ValuesOfTheVariable) {
  struct Case {
    std::optional<std::string> value;
    std::size_t traceLines;  // on standard error
    std::string warning;     // or this line
  };
  const std::string notUsed = "tarq-docker-proxy: nothing is traced: TARQ_DOCKER_PROXY_TRACE is \"";
  const Case cases[] = {
      {std::nullopt, 0, ""},
      {"", 0, ""},
      {"0", 0, ""},
      {"1", 5, ""},
      {"yes", 0, notUsed + "yes\", not 0, 1 or an absolute path\n"},
      {"trace.log", 0, notUsed + "trace.log\", not 0, 1 or an absolute path\n"},  // relative
  };
  for (const Case& c : cases) {
    const std::string label = c.value ? "\"" + *c.value + "\"" : "unset";
    proxyRun run = typicalRun("C:\\proj\\a.md");
    if (c.value) run.environment.push_back("tarq_docker_proxy_trace=" + *c.value);  // any letter case
    run.environment.push_back("TARQ_STANDIN_STDOUT=" + script("out.txt", "out\n"));
    run.environment.push_back("TARQ_STANDIN_EXIT=300");
    const proxyResult result = runProxy(run);
    EXPECT_EQ(300u, result.status) << label;
    EXPECT_EQ("out\n", result.output) << label;
    if (c.traceLines > 0) {
      const std::vector<std::string> events = traceEvents(result.error);
      ASSERT_EQ(c.traceLines, events.size()) << label << ": " << result.error;
      EXPECT_TRUE(events.back().starts_with("end: exit status 300 (0x0000012C), ")) << events.back();
    } else {
      EXPECT_EQ(c.warning, result.error) << label;
    }
    EXPECT_FALSE(readFile(work + "\\trace.log")) << label << ": a relative trace file was written";
  }
}

// A file that cannot be opened: one warning line, and the run goes on as
// without the variable.
TEST_F(TraceTest, FileInAFolderThatDoesNotExist) {
  proxyRun run = tracedRun();
  const std::string missing = root + "\\no such folder\\trace.log";
  run.environment.back() = "TARQ_DOCKER_PROXY_TRACE=" + missing;
  run.environment.push_back("TARQ_STANDIN_STDOUT=" + script("out.txt", "out\n"));
  run.environment.push_back("TARQ_STANDIN_EXIT=3000000000");
  const proxyResult result = runProxy(run);
  EXPECT_EQ(3000000000u, result.status);
  EXPECT_EQ("out\n", result.output);
  const std::string warning = "tarq-docker-proxy: nothing is traced: cannot open " + missing + ": ";
  EXPECT_TRUE(result.error.starts_with(warning)) << result.error;
  EXPECT_GT(result.error.size(), warning.size() + 1) << "no reason given";
  EXPECT_EQ(result.error.size() - 1, result.error.find('\n')) << result.error;
  EXPECT_TRUE(record()) << "docker.exe was not started";
}

// A copy under a tool's name traces where its configuration came from.
TEST_F(TraceTest, NamedTool) {
  const std::string tool = root + "\\bin";
  makeFolder(tool);
  ASSERT_TRUE(CopyFileW(wide(proxyPath).c_str(), wide(tool + "\\lint.exe").c_str(), FALSE));
  writeFile(tool + "\\lint.exe.json", configJson("example/lint:2", "C:\\src"));
  proxyRun run = tracedRun();
  run.program = tool + "\\lint.exe";
  run.programName = "lint";
  EXPECT_EQ(0u, runProxy(run).status);
  const std::vector<std::string> events = tracedEvents();
  ASSERT_EQ(5u, events.size());
  EXPECT_EQ("configuration: the file " + tool + "\\lint.exe.json", events[0]);
  EXPECT_TRUE(events[3].find(" example/lint:2") != std::string::npos) << events[3];
}

// A run that ends with the proxy's own error: the trace holds what was
// known up to then and the error, and standard error holds the usual line
// alone.
TEST_F(TraceTest, FailuresAreTracedToo) {
  struct Case {
    std::string label, config;
    bool standIn;
    std::string error;
    std::vector<std::string> events;
  };
  const std::string config = configJson("example/tool:1", "C:\\proj");
  const std::string fromVariable = "configuration: TARQ_DOCKER_PROXY_CONFIG, as there is no file " + stockFile();
  const Case cases[] = {
      {"docker.exe not found", config, false, std::string(notFoundLine),
       {fromVariable, "working folder: /workspace, the root",
        "exit status 1: failed to run docker.exe: exec: \"docker.exe\": executable file not found in %PATH%"}},
      {"a configuration error", "{\"image\":\"i\"}", true,
       "tarq-docker-proxy: TARQ_DOCKER_PROXY_CONFIG must specify image and root\n",
       {fromVariable, "exit status 1: TARQ_DOCKER_PROXY_CONFIG must specify image and root"}},
  };
  for (const Case& c : cases) {
    proxyRun run = tracedRun({}, c.config);
    if (!c.standIn) DeleteFileW(wide(docker + "\\docker.exe").c_str());
    DeleteFileW(wide(traceFile).c_str());
    const proxyResult result = runProxy(run);
    EXPECT_EQ(1u, result.status) << c.label;
    EXPECT_EQ(c.error, result.error) << c.label;
    EXPECT_EQ(c.events, tracedEvents()) << c.label;
    EXPECT_FALSE(record()) << c.label << ": docker.exe was started";
  }
}

}  // namespace
}  // namespace tarq::e2e
