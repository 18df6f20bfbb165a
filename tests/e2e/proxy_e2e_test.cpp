// Runs the real tarq-docker-proxy.exe against the stand-in docker.exe, in
// real folders under the temp folder, and checks what each side saw.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "generated_output.h"
#include "proxy_harness.h"
#include "test_seed.h"

namespace tarq::e2e {
namespace {

TEST_F(ProxyTest, ConfigurationFailuresEndBeforeAnythingStarts) {
  const std::string endOfInput =
      "tarq-docker-proxy: invalid TARQ_DOCKER_PROXY_CONFIG: unexpected end of JSON input\n";
  const std::string mustSpecify = "tarq-docker-proxy: TARQ_DOCKER_PROXY_CONFIG must specify image and root\n";
  const std::string invalidPrefix = "tarq-docker-proxy: invalid TARQ_DOCKER_PROXY_CONFIG: ";
  struct Case {
    std::optional<std::string> config;  // nothing: the variable is absent
    std::string want;                   // the whole line, or only its beginning
    bool exact;
  };
  const Case cases[] = {
      {std::nullopt, endOfInput, true},
      {"", endOfInput, true},
      {"   ", endOfInput, true},
      {"{\"image\":\"example/tool:1\",\"root\":\"C:\\\\proj\"", endOfInput, true},  // closing brace missing
      {"null", mustSpecify, true},
      {"{}", mustSpecify, true},
      {"{\"image\":\"example/tool:1\",\"root\":\"\"}", mustSpecify, true},
      {"{\"image\":\"example/tool:1\",\"root\":\"C:\\proj\"}", invalidPrefix, false},  // \p is no JSON escape
      {"{\"image\":\"a\",\"root\":\"b\"}x", invalidPrefix, false},
      {"[\"a\"]", invalidPrefix, false},
      {"{\"image\":\"a\",\"root\":\"b\",\"extraArgs\":[\"-e\",1]}", invalidPrefix, false},
      {"%", invalidPrefix, false},
  };
  copyStandIn(docker + "\\docker.exe");
  for (const Case& c : cases) {
    std::vector<std::string> env = environment("", docker);
    if (c.config) {
      env[0] = "TARQ_DOCKER_PROXY_CONFIG=" + *c.config;
    } else {
      env.erase(env.begin());
    }
    const proxyResult result = runProxy({env, work, "C:\\proj\\a.md", "unread input"});
    const std::string label = c.config.value_or("(absent)");
    EXPECT_EQ(1u, result.status) << label;
    if (c.exact) {
      EXPECT_EQ(c.want, result.error) << label;
    } else {
      EXPECT_TRUE(result.error.starts_with(c.want)) << label << ": " << result.error;
      EXPECT_EQ(1, std::count(result.error.begin(), result.error.end(), '\n')) << label << ": " << result.error;
      EXPECT_TRUE(result.error.ends_with("\n")) << label;
    }
    EXPECT_EQ("", result.output) << label;
    EXPECT_EQ(12u, result.inputLeft) << label << ": standard input was read";
    EXPECT_FALSE(record()) << label << ": docker.exe was started";
  }
}

// The configuration variable is found as the system's own lookup finds a
// variable: letter case ignored, the first of two entries whose names differ
// only in case taken, and no letter beyond ASCII taken for an ASCII one
// (the Kelvin sign is no k, a dotless i no i). The entries reach the proxy
// in this order, as the block it is started with.
TEST_F(ProxyTest, VariableNameInLowerCaseIsFound) {
  const std::string first = configJson("example/first:1", "C:\\proj");
  const std::string second = configJson("example/second:1", "C:\\proj");
  struct Case {
    const char* what;
    std::vector<std::string> entries;  // in place of the typical configuration entry
  };
  const Case cases[] = {
      {"lower case", {"tarq_docker_proxy_config=" + first}},
      {"lower case first", {"tarq_docker_proxy_config=" + first, "TARQ_DOCKER_PROXY_CONFIG=" + second}},
      {"upper case first", {"TARQ_DOCKER_PROXY_CONFIG=" + first, "Tarq_Docker_Proxy_Config=" + second}},
      {"Kelvin sign", {"TARQ_DOC\xE2\x84\xAA" "ER_PROXY_CONFIG=" + second, "TARQ_DOCKER_PROXY_CONFIG=" + first}},
      {"dotless i", {"TARQ_DOCKER_PROXY_CONF\xC4\xB1G=" + second, "tarq_docker_proxy_config=" + first}},
  };
  for (const Case& c : cases) {
    proxyRun run = typicalRun("--version");
    run.environment.erase(run.environment.begin());
    run.environment.insert(run.environment.begin(), c.entries.begin(), c.entries.end());
    const proxyResult result = runProxy(run);
    EXPECT_EQ(0u, result.status) << c.what << ": " << result.error;
    const std::optional<dockerRecord> seen = record();
    ASSERT_TRUE(seen) << c.what;
    ASSERT_EQ(10u, seen->arguments.size()) << c.what;
    EXPECT_EQ("example/first:1", seen->arguments[8]) << c.what;
    EXPECT_EQ("--version", seen->arguments[9]) << c.what;
    DeleteFileW(wide(recordPath).c_str());
  }
}

TEST_F(ProxyTest, CommandLineThatDockerReceives) {
  struct Case {
    std::string root, arguments, want;
  };
  const Case cases[] = {
      {"C:\\proj", "C:\\proj\\README.md",
       "docker.exe run --rm -i --mount type=bind,source=C:\\proj,target=/workspace -w /workspace example/tool:1 "
       "/workspace/README.md"},
      {"C:\\My Project", "--version",
       "docker.exe run --rm -i --mount \"type=bind,source=C:\\My Project,target=/workspace\" -w /workspace "
       "example/tool:1 --version"},
      {"C:\\proj", "\"\"",
       "docker.exe run --rm -i --mount type=bind,source=C:\\proj,target=/workspace -w /workspace example/tool:1 "
       "\"\""},
  };
  copyStandIn(docker + "\\docker.exe");
  for (const Case& c : cases) {
    const proxyResult result = runProxy({environment(configJson("example/tool:1", c.root), docker), work, c.arguments, ""});
    EXPECT_EQ(0u, result.status) << result.error;
    const std::optional<dockerRecord> seen = record();
    ASSERT_TRUE(seen) << c.arguments;
    EXPECT_EQ(c.want, seen->commandLine);
    EXPECT_EQ(docker + "\\docker.exe", seen->modulePath);
  }
  const std::optional<dockerRecord> seen = record();
  ASSERT_TRUE(seen);
  ASSERT_EQ(10u, seen->arguments.size());
  EXPECT_EQ("", seen->arguments.back());  // the tool receives one empty argument
  EXPECT_EQ(work, seen->currentFolder);
}

TEST_F(ProxyTest, EnvironmentWithoutDuplicatesInOrder) {
  proxyRun run = typicalRun();
  // Beyond ASCII, É and é are one letter to the system; the Kelvin sign
  // and K are two.
  run.environment.insert(run.environment.end(),
                         {"TARQ_E2E_ONE=first", "TARQ_E2E_TWO=2", "tarq_e2e_one=second", "TARQ_E2E_THREE=3",
                          "Tarq_E2E_Two=last", "TARQ_E2E_EMPTY=", "TARQ_E2E_\xC3\x89T\xC3\x89=first",
                          "TARQ_E2E_\xE2\x84\xAA=kelvin", "tarq_e2e_\xC3\xA9t\xC3\xA9=second", "TARQ_E2E_K=k"});
  ASSERT_EQ(0u, runProxy(run).status);
  const std::optional<dockerRecord> seen = record();
  ASSERT_TRUE(seen);
  std::vector<std::string> ours;
  for (const std::string& entry : seen->environment) {
    if (entry.size() > 9 && _strnicmp(entry.c_str(), "TARQ_E2E_", 9) == 0) ours.push_back(entry);
  }
  EXPECT_EQ((std::vector<std::string>{"tarq_e2e_one=second", "TARQ_E2E_THREE=3", "Tarq_E2E_Two=last",
                                      "TARQ_E2E_EMPTY=", "TARQ_E2E_\xE2\x84\xAA=kelvin",
                                      "tarq_e2e_\xC3\xA9t\xC3\xA9=second", "TARQ_E2E_K=k"}),
            ours);
  // The configuration reaches docker.exe too.
  EXPECT_NE(seen->environment.end(), std::find(seen->environment.begin(), seen->environment.end(), run.environment[0]));
}

TEST_F(ProxyTest, StandardStreamsAndExitStatus) {
  struct Case {
    std::string output, error;
    std::uint32_t status;
  };
  const Case cases[] = {
      {"{\"a\":1}\n", "", 0},
      {"{\"a\":1}\n", "", 1},  // output is written before the status is passed on
      {"", "docker: invalid reference format.\n", 125},
      {"", "", 3221225786u},  // 0xC000013A, beyond 8 bits and the sign bit
      {"", "", 0},            // nothing written, not even a line feed
      {"hello", "", 0},       // no line feed, not JSON: exactly these bytes
      {std::string("a\0\r\n\xFF", 5), "", 0},
  };
  for (const Case& c : cases) {
    proxyRun run = typicalRun();
    run.input = "input line\r\n\x01\x02";
    run.environment.push_back("TARQ_STANDIN_STDOUT=" + script("stdout.bin", c.output));
    run.environment.push_back("TARQ_STANDIN_STDERR=" + script("stderr.bin", c.error));
    run.environment.push_back("TARQ_STANDIN_EXIT=" + std::to_string(c.status));
    const proxyResult result = runProxy(run);
    EXPECT_EQ(c.status, result.status);
    EXPECT_EQ(c.output, result.output);
    EXPECT_EQ(c.error, result.error);
    const std::optional<dockerRecord> seen = record();
    ASSERT_TRUE(seen);
    EXPECT_EQ(run.input, seen->input);
  }
}

// Whatever reads the proxy's output has gone: writing stops, but docker.exe's
// output is still read to its end, so docker.exe writes all of it and ends,
// and its status is the proxy's. Held output fails at the end, streamed
// output at once.
TEST_F(ProxyTest, FailedWriteToStandardOutputKeepsTheStatus) {
  const std::string held = "{\"a\":1}\n";
  for (const std::string& variable :
       {"TARQ_STANDIN_STDOUT=" + script("stdout.bin", held), std::string("TARQ_STANDIN_STDOUT_SIZE=20000000")}) {
    proxyRun run = typicalRun();
    run.closeOutput = true;
    run.environment.push_back(variable);
    run.environment.push_back("TARQ_STANDIN_EXIT=7");
    const proxyResult result = runProxy(run);
    EXPECT_EQ(7u, result.status) << variable;
    EXPECT_EQ("", result.error) << variable;
    const std::optional<dockerRecord> seen = record();
    ASSERT_TRUE(seen) << variable;
    EXPECT_EQ(variable.ends_with("20000000") ? 20000000u : held.size(), seen->output.size) << variable;
  }
}

TEST_F(ProxyTest, FiftyMegabytesRelayedIntact) {
  constexpr std::size_t size = 50u << 20;
  proxyRun run = typicalRun();
  run.environment.push_back("TARQ_STANDIN_STDOUT_SIZE=" + std::to_string(size));
  const proxyResult result = runProxy(run);
  EXPECT_EQ(0u, result.status) << result.error;
  ASSERT_EQ(size, result.output.size());
  for (std::size_t i = 0; i < size; ++i) {
    ASSERT_EQ(patternByte(i), result.output[i]) << "at byte " << i;
  }
}

TEST_F(ProxyTest, NulInExtraArgsStartsNothing) {
  copyStandIn(docker + "\\docker.exe");
  const std::string config = configJson("example/tool:1", "C:\\proj", {std::string("a\0b", 3)});
  const proxyResult result = runProxy({environment(config, docker), work, "", "input"});
  EXPECT_EQ("tarq-docker-proxy: failed to run docker.exe: fork/exec " + docker + "\\docker.exe: invalid argument\n",
            result.error);
  EXPECT_EQ(1u, result.status);
  EXPECT_EQ("", result.output);
  EXPECT_FALSE(record());
}

// The program search over real folders. Each case lays out copies of the
// stand-in and names the one that must start, or the failure line.
TEST_F(ProxyTest, ProgramSearch) {
  struct Case {
    const char* what;
    std::vector<std::string> files;    // stand-in copies, relative to the test folder
    std::vector<std::string> folders;  // extra folders, relative to the test folder
    std::string path;                  // "%R" stands for the test folder
    std::vector<std::string> more;     // further environment entries
    std::string wantStarted;           // relative to the test folder; empty: none
    std::string_view wantError;
  };
  const Case cases[] = {
      {"nowhere", {}, {}, "%R\\Docker", {}, "", notFoundLine},
      {"no search path at all", {}, {}, "", {}, "", notFoundLine},
      {"only in the search path", {"Docker\\docker.exe"}, {}, "%R\\Docker", {}, "Docker\\docker.exe", ""},
      {"only in the current folder", {"work\\docker.exe"}, {}, "%R\\Docker", {}, "", refusalLine},
      {"current folder and search path", {"work\\docker.exe", "Docker\\docker.exe"}, {}, "%R\\Docker", {}, "",
       refusalLine},
      {"current folder is also on the search path", {"work\\docker.exe"}, {}, "%R\\work", {}, "work\\docker.exe", ""},
      {"same file through a relative entry, then an absolute one", {"work\\docker.exe"}, {}, ".;%R\\work", {},
       "work\\docker.exe", ""},
      {"relative entry only", {"work\\bin\\docker.exe"}, {"work\\bin"}, "bin", {}, "", refusalLine},
      {"relative entry, then the same folder absolute", {"work\\bin\\docker.exe"}, {"work\\bin"},
       "bin;%R\\work\\bin", {}, "work\\bin\\docker.exe", ""},
      {"relative entry, then a different file", {"work\\bin\\docker.exe", "Docker\\docker.exe"}, {"work\\bin"},
       "bin;%R\\Docker", {}, "", refusalLine},
      {"current folder skipped when asked, even with an empty value", {"work\\docker.exe", "Docker\\docker.exe"},
       {}, "%R\\Docker", {"NoDefaultCurrentDirectoryInExePath="}, "Docker\\docker.exe", ""},
      {"a folder named docker.exe is passed over", {"Docker\\docker.exe"}, {"early", "early\\docker.exe"},
       "%R\\early;%R\\Docker", {}, "Docker\\docker.exe", ""},
      {"quoted entry holding a semicolon", {"odd;dir\\docker.exe"}, {"odd;dir"}, "\"%R\\odd;dir\";%R\\Docker", {},
       "odd;dir\\docker.exe", ""},
      {"forward slashes and a trailing separator", {"Docker\\docker.exe"}, {}, "%R/Docker/", {},
       "Docker\\docker.exe", ""},
      {"extension appended from the default list", {"Docker\\docker.exe.com"}, {}, "%R\\Docker", {},
       "Docker\\docker.exe.com", ""},
      {"extension appended from PATHEXT", {"Docker\\docker.exe.com", "Docker\\docker.exe.exe"}, {}, "%R\\Docker",
       {"PATHEXT=EXE"}, "Docker\\docker.exe.exe", ""},
      {"the bare name comes before any extension", {"Docker\\docker.exe", "Docker\\docker.exe.com"}, {},
       "%R\\Docker", {}, "Docker\\docker.exe", ""},
      {"PATHEXT of separators only: the bare name alone", {"Docker\\docker.exe.com"}, {}, "%R\\Docker",
       {"PATHEXT=;;"}, "", notFoundLine},
      // Cleaned, the entry reads C:\...: it must still be taken from the
      // current folder, where it names nothing.
      {"a relative entry whose cleaning names a drive stays relative", {"Docker\\docker.exe"}, {},
       "x\\..\\%R\\Docker", {}, "", notFoundLine},
  };
  for (const Case& c : cases) {
    const std::string folder = root + "\\case";
    makeFolder(folder);
    makeFolder(folder + "\\work");
    makeFolder(folder + "\\Docker");
    for (const std::string& extra : c.folders) makeFolder(folder + "\\" + extra);
    for (const std::string& file : c.files) copyStandIn(folder + "\\" + file);
    std::string path = c.path;
    for (std::size_t at; (at = path.find("%R")) != std::string::npos;) path.replace(at, 2, folder);
    std::vector<std::string> env = environment(configJson("example/tool:1", "C:\\proj"), path);
    if (c.path.empty()) env.erase(env.begin() + 1);
    env.insert(env.end(), c.more.begin(), c.more.end());
    const proxyResult result = runProxy({env, folder + "\\work", "", ""});
    const std::optional<dockerRecord> seen = record();
    if (c.wantStarted.empty()) {
      EXPECT_EQ(c.wantError, result.error) << c.what;
      EXPECT_EQ(1u, result.status) << c.what;
      EXPECT_FALSE(seen) << c.what << ": started " << seen->modulePath;
    } else {
      EXPECT_EQ("", result.error) << c.what;
      EXPECT_EQ(0u, result.status) << c.what;
      EXPECT_TRUE(seen && seen->modulePath == folder + "\\" + c.wantStarted)
          << c.what << ": started " << (seen ? seen->modulePath : "nothing");
    }
    EXPECT_EQ("", result.output) << c.what;
    DeleteFileW(wide(recordPath).c_str());
    removeTree(folder);
  }
}

// A batch file found by its extension is started like a program, unless an
// argument holds a character that cmd.exe would read.
TEST_F(ProxyTest, ProgramSearchFindsBatchFile) {
  writeFile(docker + "\\docker.exe.cmd", "@echo off\r\necho batch %1\r\n");
  const proxyResult result =
      runProxy({environment(configJson("example/tool:1", "C:\\proj"), docker), work, "", ""});
  EXPECT_EQ(0u, result.status) << result.error;
  EXPECT_EQ("batch run\r\n", result.output);

  // cmd.exe would run the text after "&" as a command of its own.
  const proxyResult injected =
      runProxy({environment(configJson("example/tool:1", "C:\\proj"), docker), work, "x&echo INJECTED", ""});
  EXPECT_EQ("tarq-docker-proxy: failed to run docker.exe: fork/exec " + docker + "\\docker.exe.cmd: invalid argument\n",
            injected.error);
  EXPECT_EQ(1u, injected.status);
  EXPECT_EQ("", injected.output);
}

// Elements with blanks, tabs, quotes, runs of backslashes and non-ASCII text
// reach docker.exe exactly, as CommandLineToArgvW splits its command line.
TEST_F(ProxyTest, RandomExtraArgsArriveExactly) {
  static const std::string_view pieces[] = {" ", "\t", "\"", "\\", "\\\\\\", "\\\"", "a", "-", "\xC3\xA9",
                                            "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "=", ","};
  const std::uint64_t seed = testSeed();
  SCOPED_TRACE(seedTrace(seed));
  std::mt19937_64 random(seed);
  copyStandIn(docker + "\\docker.exe");
  for (int round = 0; round < 25; ++round) {
    std::vector<std::string> extraArgs(1 + random() % 5);
    for (std::string& element : extraArgs) {
      for (std::size_t n = random() % 12; n > 0; --n) element.append(pieces[random() % std::size(pieces)]);
    }
    const proxyResult result =
        runProxy({environment(configJson("example/tool:1", "C:\\proj", extraArgs), docker), work, "", ""});
    ASSERT_EQ(0u, result.status) << "round " << round << ": " << result.error;
    const std::optional<dockerRecord> seen = record();
    ASSERT_TRUE(seen);
    std::vector<std::string> want = {"docker.exe", "run", "--rm", "-i", "--mount",
                                     "type=bind,source=C:\\proj,target=/workspace", "-w", "/workspace"};
    want.insert(want.end(), extraArgs.begin(), extraArgs.end());
    want.push_back("example/tool:1");
    ASSERT_EQ(want, seen->arguments) << "round " << round;
  }
}

}  // namespace
}  // namespace tarq::e2e
