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

// Output that cannot be one JSON document comes out while the tool runs.
// The stand-in writes a first part and goes on only once the test has read
// it from the proxy; a proxy that held it back would keep the stand-in
// waiting until it gives up (status 99).
TEST_F(ProxyTest, OutputComesOutWhileTheToolRuns) {
  struct Case {
    const char* what;
    std::string captured;
    std::size_t first;  // bytes written before the stand-in waits
    std::string seen;   // what of the first part must come through before it goes on
  };
  const Case cases[] = {
      {"plain text lines", "working /workspace/a.md\nstep 2 of 3\ndone\n", 36, "step 2 of 3\n"},
      {"JSON Lines: the first value and the start of the second", "{\"a\":\"/workspace/x\"}\n{\"b\":2}\n", 26,
       "{\"a\":\"/workspace/x\"}\n{\"b\""},
      {"a byte order mark", "\xEF\xBB\xBF[\"/workspace/a.md\"]\n", 3, "\xEF\xBB\xBF"},
      {"text after white space", "\n\n  Summary: /workspace/a.md\n", 5, "\n\n  S"},
  };
  for (const Case& c : cases) {
    ASSERT_LE(c.captured.find(c.seen) + c.seen.size(), c.first) << c.what;
    proxyRun run = typicalRun();
    run.goFile = root + "\\go";
    run.goWhen = c.seen;
    run.environment.push_back("TARQ_STANDIN_STDOUT_FIRST=" + std::to_string(c.first));
    run.environment.push_back("TARQ_STANDIN_GO=" + run.goFile);
    const proxyResult result = runWithOutput(run, script("out.txt", c.captured), 0);
    EXPECT_EQ(0u, result.status) << c.what << ": " << result.error;
    EXPECT_EQ("", result.error) << c.what;
    EXPECT_EQ(c.captured, result.output) << c.what;
    DeleteFileW(wide(run.goFile).c_str());
  }
}

// A write of no bytes in the middle of the tool's output is no end of it:
// all of the output comes through, streamed or held, and the proxy ends.
// On Windows it reaches a reader waiting on the pipe as a read of no bytes;
// Wine passes it over, so under Wine this shows only that nothing is lost.
TEST_F(ProxyTest, WriteOfNoBytesIsNoEnd) {
  struct Case {
    const char* what;
    std::string captured;
    std::size_t at;  // bytes written before the write of none
    std::string want;
  };
  const Case cases[] = {
      {"plain text", "first part /workspace/a.md\nsecond part\n", 12, "first part /workspace/a.md\nsecond part\n"},
      {"one JSON document, held", "{\"a\": \"/workspace/a.md\",\n \"b\": 1}\n", 10,
       "{\"a\":\"C:\\\\proj\\\\a.md\",\"b\":1}\n"},
  };
  for (const Case& c : cases) {
    proxyRun run = typicalRun();
    run.environment.push_back("TARQ_STANDIN_EMPTY_WRITE_AT=" + std::to_string(c.at));
    const proxyResult result = runWithOutput(run, script("out.txt", c.captured), 0);
    EXPECT_EQ(0u, result.status) << c.what << ": " << result.error;
    EXPECT_EQ("", result.error) << c.what;
    EXPECT_EQ(c.want, result.output) << c.what;
  }
}

// Output that can still be one JSON document is held: nothing of it has
// come through while the stand-in waits, and it comes out translated once
// the tool has ended.
TEST_F(ProxyTest, OneDocumentIsHeldWholeAndTranslated) {
  const std::string captured = "{\n  \"b\": \"/workspace/b.md\",\n  \"a\": [1.0, 9007199254740993]\n}\n";
  proxyRun run = typicalRun();
  run.goFile = root + "\\go";
  run.goAfterFile = root + "\\waiting";
  run.environment.push_back("TARQ_STANDIN_STDOUT_FIRST=24");
  run.environment.push_back("TARQ_STANDIN_GO=" + run.goFile);
  run.environment.push_back("TARQ_STANDIN_WAITING=" + run.goAfterFile);
  const proxyResult result = runWithOutput(run, script("out.json", captured), 0);
  EXPECT_EQ(0u, result.status) << result.error;
  EXPECT_EQ(0u, result.outputBeforeGo);
  EXPECT_EQ("{\"a\":[1,9007199254740993],\"b\":\"C:\\\\proj\\\\b.md\"}\n", result.output);
}

// Integers keep their exact value where a double would change it.
TEST_F(ProxyTest, IntegersKeepTheirDigits) {
  const std::string captured =
      "[9007199254740993, 18446744073709551616, 999999999999999999999, 1734250000123456789, 100, -0, "
      "9007199254740992, 1e21, 1.0, 9007199254740993.0]";
  const proxyResult result = runWithOutput(typicalRun(), script("out.json", captured), 0);
  EXPECT_EQ(0u, result.status) << result.error;
  EXPECT_EQ("[9007199254740993,18446744073709551616,999999999999999999999,1734250000123456789,100,-0,"
            "9007199254740992,1e+21,1,9007199254740992]\n",
            result.output);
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
