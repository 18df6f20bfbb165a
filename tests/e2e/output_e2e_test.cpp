// Output translation through the real proxy: the stand-in writes what the
// tool would, and the caller reads host paths back, or the bytes unchanged.
#include <string>
#include <vector>

#include "proxy_harness.h"

namespace tarq::e2e {
namespace {

// Arguments that mount D:\data at /tarq-host/1 and E:\logs at /tarq-host/2
// beside the root C:\proj at /workspace.
const std::vector<std::string> twoAddedFolders = {"D:\\data\\x.csv", "E:\\logs\\y.log"};

// Runs the proxy with the stand-in replaying a file's bytes and a status.
proxyResult runWithOutput(proxyRun run, const std::string& scriptPath, std::uint32_t status) {
  run.environment.push_back("TARQ_STANDIN_STDOUT=" + scriptPath);
  run.environment.push_back("TARQ_STANDIN_EXIT=" + std::to_string(status));
  return runProxy(run);
}

TEST_F(ProxyTest, ContainerPathsComeBackAsHostPaths) {
  const std::string captured =
      "{\n"
      "  \"files\": [\"/tarq-host/1/x.csv\", \"/tarq-host/2/sub/y.log\", \"/workspace\"],\n"
      "  \"/workspace/a.md\": {\"note\": \"x < y\", \"line\": 3},\n"
      "  \"\\/tarq-host\\/2\": true,\n"
      "  \"other\": [\"/tarq-host/10/x\", \"see /workspace/a.md\", \"/workspace2/x\"]\n"
      "}\n";
  const std::string want =
      "{\"C:\\\\proj\\\\a.md\":{\"line\":3,\"note\":\"x \\u003c y\"},\"E:\\\\logs\":true,"
      "\"files\":[\"D:\\\\data\\\\x.csv\",\"E:\\\\logs\\\\sub\\\\y.log\",\"C:\\\\proj\"],"
      "\"other\":[\"/tarq-host/10/x\",\"see /workspace/a.md\",\"/workspace2/x\"]}\n";
  for (const std::uint32_t status : {0u, 3u}) {
    const proxyResult result =
        runWithOutput(typicalRun(commandLineOf(twoAddedFolders)), script("out.json", captured), status);
    EXPECT_EQ(status, result.status);
    EXPECT_EQ(want, result.output) << "status " << status;
    EXPECT_EQ("", result.error);
  }
}

TEST_F(ProxyTest, OutputThatIsNotOneDocumentPassesUnchanged) {
  const std::string cases[] = {
      "plain text output /workspace/a.md\n",
      "{\"a\":\"/workspace\"}\n{\"b\":2}\n",             // two JSON values
      "\xEF\xBB\xBF[\"/workspace/a.md\"]",              // a byte order mark
      "[\"/workspace/a.md\"]\nwarning: done\n",         // text behind the value
      "[\"/workspace\",\"a\tb\"]",                      // a raw tab inside a string
      "[1e400]",                                        // a number beyond the doubles
      "\n",
  };
  for (const std::string& captured : cases) {
    const proxyResult result = runWithOutput(typicalRun(), script("out.txt", captured), 0);
    EXPECT_EQ(0u, result.status) << result.error;
    EXPECT_EQ(captured, result.output);
  }
}

TEST_F(ProxyTest, DeepestDocumentTranslatedOneDeeperUnchanged) {
  for (const std::size_t depth : {10000u, 10001u}) {
    proxyRun run = typicalRun();
    run.environment.push_back("TARQ_STANDIN_STDOUT_NESTED=" + std::to_string(depth));
    const proxyResult result = runProxy(run);
    EXPECT_EQ(0u, result.status) << depth << ": " << result.error;
    const std::string inner = depth <= 10000 ? "\"C:\\\\proj\"" : "\"/workspace\"";
    const std::string want =
        std::string(depth, '[') + inner + std::string(depth, ']') + (depth <= 10000 ? "\n" : "");
    EXPECT_EQ(want.size(), result.output.size()) << depth;
    EXPECT_TRUE(want == result.output) << depth << ": output begins " << result.output.substr(0, 40) << " ends "
                                       << result.output.substr(result.output.size() - std::min<std::size_t>(40, result.output.size()));
  }
}

}  // namespace
}  // namespace tarq::e2e
