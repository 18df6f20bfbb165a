// The oracle checked by itself against the rules' own examples, so that
// agreeing with it means something. The JSON forms are checked through the
// tables of the program's tests, which hold both to the stated bytes.
#include "json_tree.h"

#include <gtest/gtest.h>

#include <limits>

#include "path_cleaning.h"

namespace tarq::oracle {
namespace {

// Reading and writing treat duplicate names differently, and the test holds both: the tree keeps
// all three members, the writer keeps one for each name.
TEST(OracleTree, KeepsMembersInTextOrderWithDuplicates) {
  const jsonReadResult read = readJSON(R"({"b":1,"a":"x","b":[null,true]})");
  ASSERT_TRUE(read.ok);
  const jsonValue& root = read.document.root;
  ASSERT_EQ(jsonKind::object, kindOf(root));
  const std::span<const jsonMember> members = membersOf(root);
  ASSERT_EQ(3u, members.size());
  EXPECT_EQ("b", textOf(members[0].name));
  EXPECT_EQ(1.0, numberOf(members[0].value));
  EXPECT_EQ("a", textOf(members[1].name));
  EXPECT_EQ("x", textOf(members[1].value));
  ASSERT_EQ(jsonKind::array, kindOf(members[2].value));
  const std::span<const jsonValue> elements = elementsOf(members[2].value);
  ASSERT_EQ(2u, elements.size());
  EXPECT_EQ(jsonKind::null, kindOf(elements[0]));
  EXPECT_TRUE(booleanOf(elements[1]));
  std::string out;
  ASSERT_TRUE(writeJSON(root, out));
  // The names come out sorted, and b has the array because the later of the two members wins; its
  // first value, 1, is gone.
  EXPECT_EQ(R"({"a":"x","b":[null,true]})", out);
}

// Exactly 10000 levels are allowed. Leaving the test also destroys the tree, so a destructor that
// recursed could exhaust the stack here.
TEST(OracleTree, DeepTreesAreReadWrittenAndFreed) {
  const std::string deep = std::string(10000, '[') + std::string(10000, ']');
  jsonReadResult read = readJSON(deep);
  ASSERT_TRUE(read.ok);
  std::string out;
  ASSERT_TRUE(writeJSON(read.document.root, out));
  EXPECT_EQ(deep, out);
  const jsonReadResult tooDeep = readJSON("[" + deep + "]");
  EXPECT_FALSE(tooDeep.ok);
  // Offsets count from zero, so this is the 10001st opening bracket, the first one beyond the
  // limit.
  EXPECT_EQ(10000u, tooDeep.error.offset);
}

TEST(OracleNumbers, NonFiniteValuesAreNotWritten) {
  std::string out;
  // The number text is a good one, so the refusal can come from the value alone.
  EXPECT_FALSE(appendJSONNumber("1", std::numeric_limits<double>::infinity(), out));
  EXPECT_FALSE(appendJSONNumber("1", std::numeric_limits<double>::quiet_NaN(), out));
  // The value is checked before anything is appended, so a refused number leaves out untouched.
  EXPECT_EQ("", out);
}

TEST(OraclePaths, VolumeNameAndCleaning) {
  struct Case {
    std::string_view path;
    // The length volumeLength must return, counted in characters of the path and not of the
    // escaped literal: \\server\share is 2 + 6 + 1 + 5 = 14.
    std::size_t volume;
    std::string_view cleaned;
  };
  // Rows to keep in mind when changing the cleaning: a bare C: gains a dot, and .. cannot climb
  // above a root, so C:\..\x gives C:\x. Where removing elements would leave text that starts like
  // a volume, the result gets a leading dot element: a/../c: becomes .\c:, while ab:c, where
  // nothing was removed, stays as it is.
  const Case cases[] = {
      {"C:\\docs\\a.md", 2, "C:\\docs\\a.md"},
      {"C:/docs/x/../y.md", 2, "C:\\docs\\y.md"},
      {"c:\\DOCS\\", 2, "c:\\DOCS"},
      {"C:\\", 2, "C:\\"},
      {"C:\\..\\x", 2, "C:\\x"},
      {"C:", 2, "C:."},
      {"C:relative.md", 2, "C:relative.md"},
      {"\\rooted.md", 0, "\\rooted.md"},
      {"\\\\server\\share\\f.md", 14, "\\\\server\\share\\f.md"},
      {"//server/share/../x", 14, "\\\\server\\share\\x"},
      {"//server/share", 14, "\\\\server\\share"},
      {"\\\\server\\share\\", 14, "\\\\server\\share\\"},
      {"\\\\server", 8, "\\\\server"},
      {"\\\\server\\", 9, "\\\\server\\"},
      {"\\\\?\\C:\\x\\..\\y", 6, "\\\\?\\C:\\y"},
      {"\\\\?\\UNC\\srv\\sh\\x", 7, "\\\\?\\UNC\\srv\\sh\\x"},
      {"\\\\.\\UNC\\srv\\sh\\x", 14, "\\\\.\\UNC\\srv\\sh\\x"},
      {"\\\\.\\COM1", 8, "\\\\.\\COM1"},
      {"\\??\\C:\\x", 6, "\\??\\C:\\x"},
      {"\\??\\C:", 6, "\\??\\C:"},  // a device names itself
      {"\\??", 3, "\\??."},
      {"\\??x", 0, "\\??x"},
      {"README.md", 0, "README.md"},
      {"", 0, "."},
      {"..\\..\\x", 0, "..\\..\\x"},
      {"a\\..\\..", 0, ".."},
      {"a/../c:", 0, ".\\c:"},
      {"ab:c", 0, "ab:c"},  // nothing changed
      {"./ab:c", 0, ".\\ab:c"},
      {"\\a\\..\\??\\c:\\x", 0, "\\.\\??\\c:\\x"},
      {"\\??a\\..\\??", 0, "\\.\\??"},  // an element taken back changes the text
      {"\\a\\..\\:", 0, "\\.\\:"},
      {"C:\\other\\", 2, "C:\\other"},
  };
  // Each row is checked for both functions, and the path is printed on failure because the rows
  // have no names.
  for (const Case& c : cases) {
    EXPECT_EQ(c.volume, volumeLength(c.path)) << c.path;
    EXPECT_EQ(c.cleaned, cleanWindowsPath(c.path)) << c.path;
  }
}

TEST(OraclePaths, StringRule) {
  // Each mapping gives the host first and the container second. The second container ends in a
  // digit so that a longer number, /tarq-host/10, can be tried against it.
  const std::vector<pathMapping> mappings = {{"C:\\docs", "/workspace"}, {"C:\\other", "/tarq-host/1"}};
  struct Case {
    std::string_view in, want;
  };
  // A mapping applies to its container path itself or to text that continues it with a slash, with
  // case respected, so /workspace2/x and /Workspace/a.md stay unchanged. Cleaning runs after host
  // and rest are joined, which is why /workspace/../x gives C:\x, outside C:\docs.
  const Case cases[] = {
      {"/workspace", "C:\\docs"},
      {"/workspace/", "C:\\docs"},
      {"/workspace/a.md", "C:\\docs\\a.md"},
      {"/workspace/sub/../x.md", "C:\\docs\\x.md"},
      {"/workspace//a.md", "C:\\docs\\a.md"},
      {"/workspace/./a.md", "C:\\docs\\a.md"},
      {"/workspace/../x", "C:\\x"},
      {"/workspace/a\\b", "C:\\docs\\a\\b"},
      {"/workspace2/x", "/workspace2/x"},
      {"/Workspace/a.md", "/Workspace/a.md"},
      {"/tarq-host/1/d.md", "C:\\other\\d.md"},
      {"/tarq-host/10/x", "/tarq-host/10/x"},
      {"see /workspace/a.md", "see /workspace/a.md"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.want, hostFormOf(c.in, mappings)) << c.in;

  struct HostCase {
    std::string_view host, in, want;
  };
  const HostCase hostCases[] = {
      {"C:\\", "/workspace/a.md", "C:\\a.md"},
      {"C:\\", "/workspace", "C:\\"},
      {"\\", "/workspace//a.md", "\\a.md"},  // not a share name
      {"\\", "/workspace/", "\\"},
      {"\\\\server", "/workspace//share", "\\\\server\\share"},
      {"\\\\server", "/workspace/", "\\\\server\\"},
  };
  for (const HostCase& c : hostCases) {
    // Each row gets a mapping list of its own with the same container, so only the host differs
    // between rows.
    EXPECT_EQ(c.want, hostFormOf(c.in, {{std::string(c.host), "/workspace"}})) << c.host << " " << c.in;
  }
}

}  // namespace
}  // namespace tarq::oracle
