// Runs the real tarq-docker-proxy.exe against a real engine: the bridge
// docker.exe hands each run to the podman bridge service, which runs the
// filestat image. Checks what comes back to the caller: the tool's JSON with
// the caller's own paths, standard input passed through, read-only added
// mounts and exit statuses.
//
// Arguments: proxy exe, folder of the bridge docker.exe, the service's state
// folder (port, token, or "unavailable"), a scratch folder. ctest passes
// Linux paths; Wine shows the host's root as drive Z:.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "json_tree.h"
#include "proxy_harness.h"
#include "system/win32.h"

namespace tarq::engine {
namespace {

using e2e::commandLineOf;
using e2e::configJson;
using e2e::makeFolder;
using e2e::makeFreshFolder;
using e2e::proxyResult;
using e2e::proxyRun;
using e2e::readFile;
using e2e::removeTree;
using e2e::runProxy;
using e2e::wide;
using e2e::windowsPath;
using e2e::writeFile;

constexpr int skipStatus = 77;
constexpr std::string_view image = "localhost/tarq-filestat:1";

std::string bridgeFolder, scratchFolder, servicePort, serviceToken;

bool fileExists(const std::string& path) { return GetFileAttributesW(wide(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

// The members of the one JSON object in the output, each value in the
// writer's compact form; nothing when the output is not one object followed
// by a line feed.
std::optional<std::map<std::string, std::string>> outputMembers(const std::string& output) {
  if (!output.ends_with("\n")) return std::nullopt;
  const oracle::jsonReadResult read = oracle::readJSON(output);
  if (!read.ok || kindOf(read.document.root) != oracle::jsonKind::object) return std::nullopt;
  std::map<std::string, std::string> members;
  for (const oracle::jsonMember& member : membersOf(read.document.root)) {
    std::string value;
    oracle::writeJSON(member.value, value);
    members[std::string(textOf(member.name))] = value;
  }
  return members;
}

// One run's folders: the root, and a folder outside it, in a fresh folder.
class EngineTest : public testing::Test {
 protected:
  void SetUp() override { useBase(makeFreshFolder("run-", scratchFolder)); }
  void TearDown() override { removeTree(base); }

  // The run's folders in folder, which has just been made.
  void useBase(const std::string& folder) {
    base = folder;
    root = base + "\\root";
    outside = base + "\\outside";
    makeFolder(root);
    makeFolder(outside);
  }

  // Runs the proxy in the root with the arguments, input and extraArgs, and
  // the bridge docker.exe as the only one on the search path.
  proxyResult run(const std::vector<std::string>& arguments, const std::string& input = {},
                  const std::vector<std::string>& extraArgs = {}) const {
    const std::vector<std::string> environment{
        "TARQ_DOCKER_PROXY_CONFIG=" + configJson(image, root, extraArgs),
        "PATH=" + bridgeFolder + ";C:\\windows\\system32;C:\\windows", "SYSTEMROOT=C:\\windows",
        "TARQ_PODMAN_BRIDGE_PORT=" + servicePort, "TARQ_PODMAN_BRIDGE_TOKEN=" + serviceToken};
    return runProxy({environment, root, commandLineOf(arguments), input});
  }

  std::string base, root, outside;
};

TEST_F(EngineTest, ToolSeesTheCallersFilesAndAnswersWithTheCallersPaths) {
  writeFile(root + "\\notes.txt", "one\ntwo\n");
  makeFolder(root + "\\sub");
  writeFile(root + "\\sub\\deep.txt", "x");
  writeFile(outside + "\\far.txt", "far away\n");
  makeFolder(root + "\\c, d");  // a comma and a blank, inside the root
  writeFile(root + "\\c, d\\in.txt", "");
  makeFolder(outside + "\\x, y");  // the same outside it: an added mount value in quotes
  writeFile(outside + "\\x, y\\a.txt", "a\n");
  writeFile(outside + "\\x, y\\b.txt", "b\n");
  writeFile(root + "\\na\xc3\xafve \xe2\x82\xac.txt", "\xe2\x82\xac\n");  // naïve €.txt, holding €

  struct Case {
    std::vector<std::string> arguments;
    std::map<std::string, std::string> want;
  };
  const Case cases[] = {
      {{root + "\\notes.txt"}, {{root + "\\notes.txt", R"({"bytes":8,"lines":2})"}}},
      {{root + "\\sub\\deep.txt", root + "\\sub"},
       {{root + "\\sub\\deep.txt", R"({"bytes":1,"lines":0})"}, {root + "\\sub", R"({"entries":1})"}}},
      {{outside + "\\far.txt"}, {{outside + "\\far.txt", R"({"bytes":9,"lines":1})"}}},
      {{root + "\\c, d"}, {{root + "\\c, d", R"({"entries":1})"}}},
      {{root + "\\na\xc3\xafve \xe2\x82\xac.txt"}, {{root + "\\na\xc3\xafve \xe2\x82\xac.txt", R"({"bytes":4,"lines":1})"}}},
      {{outside + "\\x, y", outside + "\\x, y\\a.txt"},
       {{outside + "\\x, y", R"({"entries":2})"}, {outside + "\\x, y\\a.txt", R"({"bytes":2,"lines":1})"}}},
      // a root file and an outside file in one run: two mounts side by side
      {{root + "\\notes.txt", outside + "\\far.txt"},
       {{root + "\\notes.txt", R"({"bytes":8,"lines":2})"}, {outside + "\\far.txt", R"({"bytes":9,"lines":1})"}}},
  };
  for (const Case& c : cases) {
    const proxyResult result = run(c.arguments);
    const std::string label = c.arguments.front();
    EXPECT_EQ(0u, result.status) << label << "\n" << result.error;
    EXPECT_EQ("", result.error) << label;
    EXPECT_EQ(c.want, outputMembers(result.output)) << label << "\noutput: " << result.output;
  }
}

TEST_F(EngineTest, AddedMountsAreReadOnlyAndTheRootIsWritable) {
  writeFile(root + "\\mine.txt", "mine\n");
  writeFile(outside + "\\theirs.txt", "theirs\n");
  makeFolder(outside + "\\x, y");

  struct Case {
    std::string path;
    std::string written;  // the file the tool tries to create
    bool writable;
  };
  const Case cases[] = {
      {root + "\\mine.txt", root + "\\mine.txt.filestat", true},
      {outside + "\\theirs.txt", outside + "\\theirs.txt.filestat", false},
      {outside + "\\x, y", outside + "\\x, y\\.filestat", false},
  };
  for (const Case& c : cases) {
    const proxyResult result = run({"--write", c.path});
    EXPECT_EQ(0u, result.status) << c.path << "\n" << result.error;
    const std::optional<std::map<std::string, std::string>> members = outputMembers(result.output);
    ASSERT_TRUE(members) << c.path << "\noutput: " << result.output;
    ASSERT_EQ(1u, members->count(c.path)) << result.output;
    const std::string want = c.writable ? "\"written\":true" : "\"written\":false";
    EXPECT_NE(std::string::npos, members->at(c.path).find(want)) << c.path << ": " << members->at(c.path);
    EXPECT_EQ(c.writable, fileExists(c.written)) << c.written;
  }
}

TEST_F(EngineTest, StandardInputReachesTheTool) {
  struct Case {
    std::string input;
    std::string want;
  };
  const Case cases[] = {
      {"", R"({"bytes":0,"lines":0})"},
      {"one\ntwo\nthree\n", R"({"bytes":14,"lines":3})"},
      {"no final line feed", R"({"bytes":18,"lines":0})"},
      {std::string(300000, 'z') + "\n", R"({"bytes":300001,"lines":1})"},  // more than one relay frame
  };
  for (const Case& c : cases) {
    const proxyResult result = run({"-"}, c.input);
    EXPECT_EQ(0u, result.status) << c.input.size() << "\n" << result.error;
    const std::map<std::string, std::string> want{{"-", c.want}};
    EXPECT_EQ(want, outputMembers(result.output)) << c.input.size() << "\noutput: " << result.output;
  }
}

TEST_F(EngineTest, ExitStatusOfTheToolAndOfTheEngineArriveWhole) {
  writeFile(root + "\\notes.txt", "one\n");
  struct Case {
    std::vector<std::string> arguments;
    std::vector<std::string> extraArgs;
    std::uint32_t status;
    std::string member;        // the one member name of the JSON that comes back; empty: no output
    std::string errorPortion;  // a text that standard error holds
  };
  const Case cases[] = {
      {{"--exit=0", root + "\\notes.txt"}, {}, 0, root + "\\notes.txt", ""},
      {{"--exit=3", root + "\\notes.txt"}, {}, 3, root + "\\notes.txt", ""},
      {{root + "\\missing.txt"}, {}, 1, root + "\\missing.txt", ""},  // the tool's own failure
      // not a path: reaches the tool unchanged and comes back JSON-escaped
      {{"say \"hi\"\tnow\\"}, {}, 1, "say \"hi\"\tnow\\", ""},
      // podman refuses the run before any container starts
      {{root + "\\notes.txt"}, {"--no-such-option"}, 125, "", "unknown flag"},
      // docker.exe itself refuses a terminal for input that is no console
      {{root + "\\notes.txt"}, {"-t"}, 1, "", "the input device is not a TTY"},
  };
  for (const Case& c : cases) {
    const proxyResult result = run(c.arguments, {}, c.extraArgs);
    const std::string label = c.arguments.front() + (c.extraArgs.empty() ? "" : " " + c.extraArgs.front());
    EXPECT_EQ(c.status, result.status) << label << "\n" << result.error;
    EXPECT_NE(std::string::npos, result.error.find(c.errorPortion)) << label << "\n" << result.error;
    if (c.member.empty()) {
      EXPECT_EQ("", result.output) << label;
      continue;
    }
    const std::optional<std::map<std::string, std::string>> members = outputMembers(result.output);
    ASSERT_TRUE(members) << label << "\noutput: " << result.output;
    EXPECT_EQ(1u, members->size()) << result.output;
    EXPECT_EQ(1u, members->count(c.member)) << label << "\noutput: " << result.output;
  }
}

// A root on the Wine prefix's drive C: rather than Z:, so the service has to
// find that drive's Linux folder.
TEST_F(EngineTest, RootOnAnotherDrive) {
  removeTree(base);
  useBase(makeFreshFolder("tarq-engine-"));
  writeFile(root + "\\notes.txt", "c drive\n");
  const proxyResult result = run({root + "\\notes.txt"});
  EXPECT_EQ(0u, result.status) << result.error;
  const std::map<std::string, std::string> want{{root + "\\notes.txt", R"({"bytes":8,"lines":1})"}};
  EXPECT_EQ(want, outputMembers(result.output)) << result.output;
}

// Runs the proxy in folder, the configuration of root with further keys
// (JSON members), and the bridge docker.exe as the only one on the search
// path.
proxyResult runWithKeys(const std::string& root, std::string_view keys, const std::string& folder,
                        const std::vector<std::string>& arguments) {
  std::string config = configJson(image, root);
  config.pop_back();  // the closing brace
  config.append(",").append(keys).append("}");
  const std::vector<std::string> environment{
      "TARQ_DOCKER_PROXY_CONFIG=" + config, "PATH=" + bridgeFolder + ";C:\\windows\\system32;C:\\windows",
      "SYSTEMROOT=C:\\windows", "TARQ_PODMAN_BRIDGE_PORT=" + servicePort, "TARQ_PODMAN_BRIDGE_TOKEN=" + serviceToken};
  return runProxy({environment, folder, commandLineOf(arguments), {}});
}

// workingFolder "current" and pathOptions, from a subfolder of the root: the
// tool reads and writes where a native tool started there would.
TEST_F(EngineTest, FromASubfolderTheToolWorksWhereTheCallerIs) {
  const std::string sub = root + "\\sub";
  makeFolder(sub);
  makeFolder(sub + "\\out");
  makeFolder(root + "\\results");
  writeFile(sub + "\\file.txt", "in sub\n");
  writeFile(root + "\\file.txt", "in the root\n");
  constexpr std::string_view keys = R"("pathOptions":["--write="],"workingFolder":"current")";

  struct Case {
    std::string argument;
    std::map<std::string, std::string> want;
  };
  const Case reads[] = {
      {".\\file.txt", {{sub + "\\file.txt", R"({"bytes":7,"lines":1})"}}},
      {"..\\file.txt", {{root + "\\file.txt", R"({"bytes":12,"lines":1})"}}},
      // no backslash: passed as it is, and found from the tool's working folder
      {"file.txt", {{"file.txt", R"({"bytes":7,"lines":1})"}}},
  };
  for (const Case& c : reads) {
    const proxyResult result = runWithKeys(root, keys, sub, {c.argument});
    EXPECT_EQ(0u, result.status) << c.argument << "\n" << result.error;
    EXPECT_EQ(c.want, outputMembers(result.output)) << c.argument << "\noutput: " << result.output;
  }

  struct WriteCase {
    std::string argument, member, written;  // written: the host file it should make
  };
  const WriteCase writes[] = {
      // relative output paths land in the subfolder
      {"--write=result.txt", sub + "\\result.txt", sub + "\\result.txt"},
      {"--write=out\\r.json", sub + "\\out\\r.json", sub + "\\out\\r.json"},
      // an absolute one where the caller asked, through pathOptions
      {"--write=" + root + "\\results\\all.txt", root + "\\results\\all.txt", root + "\\results\\all.txt"},
  };
  for (const WriteCase& c : writes) {
    const proxyResult result = runWithKeys(root, keys, sub, {c.argument});
    EXPECT_EQ(0u, result.status) << c.argument << "\n" << result.error;
    const std::map<std::string, std::string> want{{c.member, R"({"written":true})"}};
    EXPECT_EQ(want, outputMembers(result.output)) << c.argument << "\noutput: " << result.output;
    EXPECT_EQ(std::optional<std::string>("written by filestat\n"), readFile(c.written)) << c.argument;
  }
  EXPECT_FALSE(fileExists(root + "\\result.txt"));

  // A folder that does not exist: the tool cannot write there and says so,
  // rather than making a file whose name holds a backslash.
  const proxyResult missing = runWithKeys(root, keys, sub, {"--write=newdir\\x.txt"});
  EXPECT_EQ(0u, missing.status) << missing.error;
  const std::map<std::string, std::string> notWritten{{sub + "\\newdir\\x.txt", R"({"written":false})"}};
  EXPECT_EQ(notWritten, outputMembers(missing.output)) << missing.output;
  EXPECT_FALSE(fileExists(sub + "\\newdir")) << "a file named newdir\\x.txt was made";
}

// The tool names a file it cannot read on standard error by its container
// path; with translateText, the caller reads its own path there.
TEST_F(EngineTest, ErrorMessageNamesTheCallersPathWithTranslateText) {
  struct Case {
    std::string translateText;  // empty: no such key
    std::string path, named;    // the path given, and as the message names it
  };
  const Case cases[] = {
      {"", root + "\\missing.txt", "/workspace/missing.txt"},
      {"", outside + "\\gone.txt", "/tarq-host/1/gone.txt"},
      {R"(["stderr"])", root + "\\missing.txt", root + "\\missing.txt"},
      {R"(["stdout","stderr"])", outside + "\\gone.txt", outside + "\\gone.txt"},
  };
  for (const Case& c : cases) {
    const proxyResult result = c.translateText.empty()
                                   ? run({c.path})
                                   : runWithKeys(root, "\"translateText\":" + c.translateText, root, {c.path});
    const std::string label = c.path + " " + c.translateText;
    EXPECT_EQ(1u, result.status) << label << "\n" << result.error;
    EXPECT_EQ("filestat: " + c.named + ": cannot read\n", result.error) << label;
    const std::optional<std::map<std::string, std::string>> members = outputMembers(result.output);
    ASSERT_TRUE(members) << label << "\noutput: " << result.output;
    EXPECT_EQ(1u, members->count(c.path)) << label << "\noutput: " << result.output;
  }
}

std::string firstLine(std::string text) {
  const std::size_t end = text.find_first_of("\r\n");
  return end == std::string::npos ? text : text.substr(0, end);
}

}  // namespace
}  // namespace tarq::engine

int main(int argc, char** argv) {
  using namespace tarq::engine;
  testing::InitGoogleTest(&argc, argv);
  if (argc != 5) {
    std::fprintf(stderr, "usage: engine_e2e_test <tarq-docker-proxy.exe> <bridge folder> <state folder> <scratch>\n");
    return 2;
  }
  tarq::e2e::proxyPath = windowsPath(argv[1]);
  bridgeFolder = windowsPath(argv[2]);
  const std::string state = windowsPath(argv[3]);
  scratchFolder = windowsPath(argv[4]);
  if (const std::optional<std::string> reason = readFile(state + "\\unavailable")) {
    std::printf("skipped: podman cannot run containers on this machine: %s\n", firstLine(*reason).c_str());
    return skipStatus;
  }
  const std::optional<std::string> port = readFile(state + "\\port");
  const std::optional<std::string> token = readFile(state + "\\token");
  if (!port || !token) {
    std::fprintf(stderr, "the podman bridge service is not running (no port or token in %s)\n", state.c_str());
    return 1;
  }
  servicePort = firstLine(*port);
  serviceToken = firstLine(*token);
  CreateDirectoryW(wide(scratchFolder).c_str(), nullptr);
  return RUN_ALL_TESTS();
}
