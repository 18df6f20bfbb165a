#include "run/program_search.h"

#include <gtest/gtest.h>

namespace tarq {
namespace {

using texts = std::vector<std::string>;

TEST(ExtensionList, FromPathExt) {
  struct Case {
    std::optional<std::string_view> in;
    texts want;
  };
  const texts defaults = {".com", ".exe", ".bat", ".cmd"};
  const Case cases[] = {
      {std::nullopt, defaults},
      {"", defaults},
      {".COM;EXE;;.Bat", {".com", ".exe", ".bat"}},
      {";;;", {}},  // only separators: an empty list, not the default
      {".PS1", {".ps1"}},
      {";.exe;", {".exe"}},
      {"..x", {"..x"}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.want, extensionList(c.in)) << c.in.value_or("(absent)");
}

TEST(SearchPathEntries, QuotesAndEmptyEntries) {
  struct Case {
    std::string_view in;
    texts want;
  };
  const Case cases[] = {
      {"", {}},
      {"C:\\Docker", {"C:\\Docker"}},
      {"C:\\a;;C:\\b;", {"C:\\a", "C:\\b"}},
      {"\"C:\\odd;dir\";C:\\Docker", {"C:\\odd;dir", "C:\\Docker"}},
      {"\"C:\\Program Files\\Docker\"", {"C:\\Program Files\\Docker"}},
      {"C:\\a\"b\"c", {"C:\\abc"}},     // quotes deleted wherever they stand
      {"\"\";C:\\x", {"C:\\x"}},         // an entry of only quotes is empty
      {"\"C:\\open;C:\\x", {"C:\\open;C:\\x"}},  // an unclosed quote runs to the end
  };
  for (const Case& c : cases) EXPECT_EQ(c.want, searchPathEntries(c.in)) << c.in;
}

TEST(SearchBasePath, JoinsAndCleans) {
  struct Case {
    std::string_view entry, want;
    bool absolute;  // the entry, and so its base: cleaning never makes a relative entry absolute nor the reverse
  };
  const Case cases[] = {
      {"C:\\Docker", "C:\\Docker\\docker.exe", true},
      {"C:\\Tools\\", "C:\\Tools\\docker.exe", true},
      {"C:/Tools/", "C:\\Tools\\docker.exe", true},
      {"C:", "C:docker.exe", false},
      {"C:\\", "C:\\docker.exe", true},
      {".", "docker.exe", false},
      {"bin", "bin\\docker.exe", false},
      {".\\bin\\.", "bin\\docker.exe", false},
      {"C:\\a\\\\b//c", "C:\\a\\b\\c\\docker.exe", true},
      {"C:\\a\\..\\b", "C:\\b\\docker.exe", true},
      {"C:\\..\\b", "C:\\b\\docker.exe", true},  // nothing above the root
      {"..\\bin", "..\\bin\\docker.exe", false},   // a relative path keeps its leading ..
      {"a\\..\\..\\b", "..\\b\\docker.exe", false},
      {"\\Tools", "\\Tools\\docker.exe", false},
      {"\\\\server\\share\\bin", "\\\\server\\share\\bin\\docker.exe", true},
      {"//server/share/../x", "\\\\server\\share\\x\\docker.exe", true},
      {"\\??\\C:\\Tools", "\\??\\C:\\Tools\\docker.exe", true},
      // A relative entry stays relative however its cleaning ends: Windows
      // reads it from the current folder, not as a new volume.
      {"a\\..\\C:\\Tools", ".\\C:\\Tools\\docker.exe", false},
      {"./C:/Tools", ".\\C:\\Tools\\docker.exe", false},
      {"x\\..\\c:", ".\\c:docker.exe", false},  // no backslash after a colon, as for C:
      {"\\a\\..\\??\\C:\\Tools", "\\.\\??\\C:\\Tools\\docker.exe", false},
      {"a\\..\\\\server\\share", "server\\share\\docker.exe", false},
  };
  for (const Case& c : cases) {
    const std::string base = searchBasePath(c.entry, "docker.exe");
    EXPECT_EQ(c.want, base) << c.entry;
    EXPECT_EQ(c.absolute, isAbsoluteMatch(base)) << c.entry;
  }
}

TEST(CandidatePaths, BaseFirstThenEachExtension) {
  EXPECT_EQ((texts{"C:\\D\\docker.exe", "C:\\D\\docker.exe.com", "C:\\D\\docker.exe.exe", "C:\\D\\docker.exe.bat",
                   "C:\\D\\docker.exe.cmd"}),
            candidatePaths("C:\\D\\docker.exe", extensionList(std::nullopt)));
  EXPECT_EQ(texts{"docker.exe"}, candidatePaths("docker.exe", {}));
}

TEST(IsAbsoluteMatch, OnlyFullyQualifiedPaths) {
  struct Case {
    std::string_view path;
    bool want;
  };
  const Case cases[] = {
      {"C:\\Tools\\docker.exe", true},
      {"c:/Tools/docker.exe", true},
      {"\\\\server\\share\\docker.exe", true},
      {"\\\\.\\C:\\docker.exe", true},
      {"\\??\\C:\\docker.exe", true},
      {"docker.exe", false},
      {"bin\\docker.exe", false},
      {"C:docker.exe", false},
      {"\\Tools\\docker.exe", false},
      {"\\??\\docker.exe", false},
      {"1:\\docker.exe", false},
      {"\\??\\x\\docker.exe", false},
      {".\\C:\\Tools\\docker.exe", false},
      {"\\.\\??\\C:\\docker.exe", false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.want, isAbsoluteMatch(c.path)) << c.path;
}

}  // namespace
}  // namespace tarq
