// workingFolder "current" and pathOptions through the real proxy: what the
// stand-in docker.exe receives when the proxy is started in a subfolder of
// the root and in a folder outside it, on real folders, as the existence of
// a path decides some arguments; and that the tool's paths come back.
#include <string>
#include <vector>

#include "proxy_harness.h"

namespace tarq::e2e {
namespace {

// A project (the root) with a subfolder, and a folder beside it, in the
// test's own folder.
class WorkingFolderTest : public ProxyTest {
 protected:
  void SetUp() override {
    ProxyTest::SetUp();
    project = root + "\\project";
    sub = project + "\\sub";
    outside = root + "\\outside";
    for (const std::string& folder : {project, sub, sub + "\\out", outside}) makeFolder(folder);
    writeFile(project + "\\README.txt", "readme\n");
    writeFile(sub + "\\a.c", "int a;\n");
    writeFile(sub + "\\plain", "a file, not a folder\n");
    writeFile(outside + "\\notes.txt", "notes\n");
    copyStandIn(docker + "\\docker.exe");
  }

  // The proxy started in folder with the arguments, the keys given by
  // keys (JSON members), and the stand-in writing output.
  proxyRun runIn(const std::string& folder, const std::vector<std::string>& arguments, std::string_view keys,
                 std::string_view output = "") const {
    std::string config = configJson("example/tool:1", project);
    if (!keys.empty()) {
      config.pop_back();  // the closing brace
      config.append(",").append(keys).append("}");
    }
    proxyRun run{environment(config, docker), folder, commandLineOf(arguments), ""};
    if (!output.empty()) run.environment.push_back("TARQ_STANDIN_STDOUT=" + script("stdout.json", output));
    return run;
  }

  // The whole vector the stand-in should see.
  std::vector<std::string> vectorOf(std::string_view workingFolder, const std::vector<std::string>& mounts,
                                    const std::vector<std::string>& toolArguments) const {
    std::vector<std::string> want = dockerHead(project);
    want.back() = workingFolder;
    want.insert(want.end(), mounts.begin(), mounts.end());
    want.push_back("example/tool:1");
    want.insert(want.end(), toolArguments.begin(), toolArguments.end());
    return want;
  }

  std::string project, sub, outside;
};

constexpr std::string_view bothKeys = R"("pathOptions":["--output=","-o"],"workingFolder":"current")";

TEST_F(WorkingFolderTest, FromASubfolderOfTheRoot) {
  struct Case {
    std::string argument, want;
  };
  const Case cases[] = {
      {".\\a.c", "/workspace/sub/a.c"},
      {"..\\README.txt", "/workspace/README.txt"},
      {".", "/workspace/sub"},
      {"a.c", "a.c"},  // the tool finds it from its working folder
      {"out\\new.json", "/workspace/sub/out/new.json"},  // its folder exists
      {"gone\\x", "gone\\x"},                            // neither it nor its folder exists
      {"plain\\x", "plain\\x"},                          // what holds it is a file
      {"\\d+", "\\d+"},
      {"--verbose", "--verbose"},
      {"--output=out\\r.json", "--output=/workspace/sub/out/r.json"},
      {"--output=r.json", "--output=/workspace/sub/r.json"},
      {"--output=gone\\r.json", "--output=/workspace/sub/gone/r.json"},  // a path by declaration
      {"-o..\\..\\outside\\notes.txt", "-o/tarq-host/1/notes.txt"},  // outside: read-only
      {"..\\..\\outside\\notes.txt", "/tarq-host/1/notes.txt"},
      {"--config=.\\c.ini", "--config=/workspace/sub/c.ini"},
  };
  std::vector<std::string> arguments, tool;
  for (const Case& c : cases) {
    arguments.push_back(c.argument);
    tool.push_back(c.want);
  }
  const proxyResult result = runProxy(
      runIn(sub, arguments, bothKeys, R"({"written":"/workspace/sub/out/new.json","in":"/workspace/sub"})"));
  EXPECT_EQ(0u, result.status) << result.error;
  EXPECT_EQ("", result.error);
  const std::optional<dockerRecord> seen = record();
  ASSERT_TRUE(seen);
  const std::vector<std::string> mount = {"--mount", "type=bind,source=" + outside + ",target=/tarq-host/1,readonly"};
  EXPECT_EQ(vectorOf("/workspace/sub", mount, tool), seen->arguments);
  // The tool's paths come back as the caller's.
  EXPECT_EQ("{\"in\":" + jsonString(sub) + ",\"written\":" + jsonString(sub + "\\out\\new.json") + "}\n",
            result.output);
}

TEST_F(WorkingFolderTest, FromAFolderOutsideTheRoot) {
  struct Case {
    std::vector<std::string> arguments, mounts, tool;
  };
  const std::string outsideMount = "type=bind,source=" + outside + ",target=/tarq-host/1,readonly";
  const Case cases[] = {
      // nothing is mounted for the current folder itself, and the tool starts in /workspace
      {{}, {}, {}},
      {{"notes.txt", "--verbose"}, {}, {"notes.txt", "--verbose"}},
      // what the caller names there is mounted read-only, as any folder outside the root
      {{".\\notes.txt", "..\\project\\README.txt"}, {"--mount", outsideMount},
       {"/tarq-host/1/notes.txt", "/workspace/README.txt"}},
      {{"--output=.\\notes.txt"}, {"--mount", outsideMount}, {"--output=/tarq-host/1/notes.txt"}},
  };
  for (const Case& c : cases) {
    DeleteFileW(wide(recordPath).c_str());  // a run that starts no docker.exe must not pass on the last record
    const proxyResult result = runProxy(runIn(outside, c.arguments, bothKeys));
    EXPECT_EQ(0u, result.status) << result.error;
    const std::optional<dockerRecord> seen = record();
    ASSERT_TRUE(seen);
    EXPECT_EQ(vectorOf("/workspace", c.mounts, c.tool), seen->arguments) << commandLineOf(c.arguments);
  }
}

// A relative argument that reaches beyond MAX_PATH from the current folder:
// the existence of its folder is still asked and answered.
TEST_F(WorkingFolderTest, LongRelativePathWhoseFolderExists) {
  const std::string relative = std::string(120, 'a') + "\\" + std::string(120, 'b');
  makeFolder("\\\\?\\" + sub + "\\" + relative.substr(0, 120));
  makeFolder("\\\\?\\" + sub + "\\" + relative);
  const std::string argument = relative + "\\new.txt";
  ASSERT_GT(sub.size() + argument.size(), 260u);
  const proxyResult result = runProxy(runIn(sub, {argument}, bothKeys));
  EXPECT_EQ(0u, result.status) << result.error;
  const std::optional<dockerRecord> seen = record();
  ASSERT_TRUE(seen);
  EXPECT_EQ(vectorOf("/workspace/sub", {}, {"/workspace/sub/" + std::string(120, 'a') + "/" + std::string(120, 'b') +
                                                "/new.txt"}),
            seen->arguments);
}

// Without the keys a subfolder changes nothing: relative arguments and
// --output= values pass as they are, and the tool starts in the root.
TEST_F(WorkingFolderTest, WithoutTheKeysTheSubfolderChangesNothing) {
  const std::vector<std::string> arguments = {".\\a.c", "out\\new.json", "--output=C:\\x\\y", "."};
  const proxyResult result = runProxy(runIn(sub, arguments, ""));
  EXPECT_EQ(0u, result.status) << result.error;
  const std::optional<dockerRecord> seen = record();
  ASSERT_TRUE(seen);
  EXPECT_EQ(vectorOf("/workspace", {}, arguments), seen->arguments);
}

}  // namespace
}  // namespace tarq::e2e
