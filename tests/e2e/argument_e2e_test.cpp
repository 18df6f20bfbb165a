// Argument translation through the real proxy: one run with a long list of
// arguments, and the vector that docker.exe receives, added mounts and all.
#include <string>
#include <vector>

#include "proxy_harness.h"

namespace tarq::e2e {
namespace {

// U+212A KELVIN SIGN folds to k, U+017F LATIN SMALL LETTER LONG S to s: each
// is equal to a letter of another byte length.
#define KELVIN "\xE2\x84\xAA"
#define LONG_S "\xC5\xBF"

TEST_F(ProxyTest, LongArgumentListArrivesTranslated) {
  struct Case {
    std::string argument, want;
    std::string addedHost;  // the folder this argument mounts, if any
  };
  // Rows in run order: each mapping takes the next number.
  const Case cases[] = {
      {"C:\\Проект\\a.md", "/workspace/a.md", ""},
      {"c:/проект/sub/../b.md", "/workspace/b.md", ""},  // Cyrillic letters in the other case
      {"C:\\Проект\\", "/workspace", ""},
      {"D:\\data\\x.csv", "/tarq-host/1/x.csv", "D:\\data"},
      {"E:\\logs\\2024\\y.log", "/tarq-host/2/y.log", "E:\\logs\\2024"},
      {"d:\\DATA\\z.csv", "/tarq-host/1/z.csv", ""},
      {"\\\\server\\share\\f.md", "/tarq-host/3/f.md", "\\\\server\\share\\"},
      {"\\\\SERVER\\Share\\sub\\g.md", "/tarq-host/3/sub/g.md", ""},
      {"//server/share/h.md", "/tarq-host/3/h.md", ""},
      {"C:\\a,b\\c.md", "/tarq-host/4/c.md", "C:\\a,b"},
      {"--config=F:\\cfg\\tool.ini", "--config=/tarq-host/5/tool.ini", "F:\\cfg"},
      {"--config=rel.ini", "--config=rel.ini", ""},
      {"F:\\new\\dir\\", "/tarq-host/6", "F:\\new\\dir"},  // a folder: mounted itself
      {"F:\\new\\dir\\inner.txt", "/tarq-host/6/inner.txt", ""},
      {"sub\\rel.md", "sub\\rel.md", ""},
      {"..\\up.md", "..\\up.md", ""},
      {"docs/a.md", "docs/a.md", ""},
      {"G:\\Données\\été\\résumé.md", "/tarq-host/7/résumé.md", "G:\\Données\\été"},
      {"g:\\DONNÉES\\ÉTÉ\\autre.md", "/tarq-host/7/autre.md", ""},
      {"H:\\プロジェクト\\資料\\メモ.md", "/tarq-host/8/メモ.md", "H:\\プロジェクト\\資料"},
      {"H:\\プロジェクト\\資料\\下\\図.png", "/tarq-host/8/下/図.png", ""},
      {"H:\\📁\\🚀.md", "/tarq-host/9/🚀.md", "H:\\📁"},
      {"K:\\" KELVIN "elvin\\k1.md", "/tarq-host/10/k1.md", "K:\\" KELVIN "elvin"},
      {"k:\\kelvin\\k2.md", "/tarq-host/10/k2.md", ""},
      {"K:\\KELVIN\\sub\\k3.md", "/tarq-host/10/sub/k3.md", ""},
      {"L:\\" LONG_S "tuff\\a.txt", "/tarq-host/11/a.txt", "L:\\" LONG_S "tuff"},
      {"l:\\STUFF\\b.txt", "/tarq-host/11/b.txt", ""},
      {"D:\\", "/tarq-host/12", "D:\\"},  // a bare root: mounted itself
      {"D:\\other\\q.md", "/tarq-host/12/other/q.md", ""},
      {"D:\\data\\again.csv", "/tarq-host/1/again.csv", ""},  // the earlier mapping wins
      {"D:\\emoji 😀\\a\\..\\b.md", "/tarq-host/12/emoji 😀/b.md", ""},
      {"C:\\x.md", "/tarq-host/13/x.md", "C:\\"},
      {"C:\\Проект\\again.md", "/workspace/again.md", ""},  // the root comes first
      {"C:\\tmp\\w.md", "/tarq-host/13/tmp/w.md", ""},
      {"M:\\My Files\\report 1.md", "/tarq-host/14/report 1.md", "M:\\My Files"},
      {"\\\\?\\C:\\long\\p.md", "/tarq-host/15/p.md", "\\\\?\\C:\\long"},  // another volume name than C:
      {"", "", ""},
      {"-v", "-v", ""},
      {"--output=JSON", "--output=JSON", ""},
      {"C:relative.md", "C:relative.md", ""},
      {"\\rooted.md", "\\rooted.md", ""},
  };
  const std::string projectRoot = "C:\\Проект";
  const std::vector<std::string> extraArgs = {"-e", "A=1"};
  std::vector<std::string> arguments, mounts, toolArguments;
  for (const Case& c : cases) {
    arguments.push_back(c.argument);
    toolArguments.push_back(c.want);
    if (c.addedHost.empty()) continue;
    const std::string target = "target=/tarq-host/" + std::to_string(mounts.size() / 2 + 1);
    const bool comma = c.addedHost.find(',') != std::string::npos;
    const std::string source = comma ? "\"source=" + c.addedHost + "\"" : "source=" + c.addedHost;
    mounts.insert(mounts.end(), {"--mount", "type=bind," + source + "," + target + ",readonly"});
  }
  std::vector<std::string> want = dockerHead(projectRoot);
  want.insert(want.end(), extraArgs.begin(), extraArgs.end());
  want.insert(want.end(), mounts.begin(), mounts.end());
  want.push_back("example/tool:1");
  want.insert(want.end(), toolArguments.begin(), toolArguments.end());

  copyStandIn(docker + "\\docker.exe");
  const proxyResult result = runProxy(
      {environment(configJson("example/tool:1", projectRoot, extraArgs), docker), work, commandLineOf(arguments), ""});
  EXPECT_EQ(0u, result.status) << result.error;
  EXPECT_EQ("", result.error);
  const std::optional<dockerRecord> seen = record();
  ASSERT_TRUE(seen);
  ASSERT_EQ(want.size(), seen->arguments.size());
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(want[i], seen->arguments[i]) << "element " << i;
}

}  // namespace
}  // namespace tarq::e2e
