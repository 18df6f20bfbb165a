#include "paths/windows_path.h"

#include <gtest/gtest.h>

#include "path_operations.h"

namespace tarq {
namespace {

constexpr std::string_view backslash = "\\";

TEST(WindowsPath, OperationsOnOnePath) {
  struct Case {
    std::string_view path, volume;
    bool absolute;
    std::string_view cleaned, parent, final;
  };
  const Case cases[] = {
      {"C:\\docs\\a.md", "C:", true, "C:\\docs\\a.md", "C:\\docs", "a.md"},
      {"C:/docs/x/../y.md", "C:", true, "C:\\docs\\y.md", "C:\\docs", "y.md"},
      {"c:\\DOCS\\", "c:", true, "c:\\DOCS", "c:\\DOCS", "DOCS"},
      {"C:\\", "C:", true, "C:\\", "C:\\", backslash},
      {"C:\\..\\x", "C:", true, "C:\\x", "C:\\", "x"},
      {"C:", "C:", false, "C:.", "C:.", backslash},
      {"C:relative.md", "C:", false, "C:relative.md", "C:.", "relative.md"},
      {"\\rooted.md", "", false, "\\rooted.md", "\\", "rooted.md"},
      {"\\\\server\\share\\f.md", "\\\\server\\share", true, "\\\\server\\share\\f.md", "\\\\server\\share\\", "f.md"},
      {"//server/share/../x", "\\\\server\\share", true, "\\\\server\\share\\x", "\\\\server\\share\\", "x"},
      {"\\\\server\\share", "\\\\server\\share", true, "\\\\server\\share", "\\\\server\\share", backslash},
      {"\\\\server\\share\\", "\\\\server\\share", true, "\\\\server\\share\\", "\\\\server\\share\\", backslash},
      {"\\\\?\\C:\\x\\..\\y", "\\\\?\\C:", true, "\\\\?\\C:\\y", "\\\\?\\C:\\", "y"},
      {"\\\\?\\UNC\\srv\\sh\\x", "\\\\?\\UNC", true, "\\\\?\\UNC\\srv\\sh\\x", "\\\\?\\UNC\\srv\\sh", "x"},
      {"\\\\.\\UNC\\srv\\sh\\x", "\\\\.\\UNC\\srv\\sh", true, "\\\\.\\UNC\\srv\\sh\\x", "\\\\.\\UNC\\srv\\sh\\", "x"},
      {"\\??\\C:\\x", "\\??\\C:", true, "\\??\\C:\\x", "\\??\\C:\\", "x"},
      {"README.md", "", false, "README.md", ".", "README.md"},
      {"", "", false, ".", ".", "."},
      {"..\\..\\x", "", false, "..\\..\\x", "..\\..", "x"},
      {"a/../c:", "", false, ".\\c:", ".", "c:"},
      {"C:\\other\\", "C:", true, "C:\\other", "C:\\other", "other"},
      // Further edges of the same operations.
      {"1:\\x", "1:", true, "1:\\x", "1:\\", "x"},  // the drive letter is not tested
      {"/x", "", false, "\\x", "\\", "x"},
      {"\\\\server", "\\\\server", true, "\\\\server", "\\\\server", backslash},
      {"\\\\server\\", "\\\\server\\", true, "\\\\server\\", "\\\\server\\", backslash},
      {"\\\\.\\COM1", "\\\\.\\COM1", true, "\\\\.\\COM1", "\\\\.\\COM1", backslash},
      {"\\\\.\\UNC\\srv", "\\\\.\\UNC\\srv", true, "\\\\.\\UNC\\srv", "\\\\.\\UNC\\srv", backslash},
      {"//?/c:/x", "\\\\?\\c:", true, "\\\\?\\c:\\x", "\\\\?\\c:\\", "x"},
      {"\\\\.\\unc\\srv\\sh\\x", "\\\\.\\unc\\srv\\sh", true, "\\\\.\\unc\\srv\\sh\\x", "\\\\.\\unc\\srv\\sh\\", "x"},
      {"\\??", "\\??", false, "\\??.", "\\??", backslash},
      {"\\\\?", "\\\\?", true, "\\\\?", "\\\\?", backslash},
      {"\\\\..\\x", "\\\\..\\x", true, "\\\\..\\x", "\\\\..\\x", backslash},  // "\\.." is a server name
      {"ab:c", "", false, "ab:c", ".", "ab:c"},         // nothing changed, so no ".\"
      {"./ab:c", "", false, ".\\ab:c", ".", "ab:c"},    // changed: kept from reading as a drive
      {"\\a\\..\\??\\c:\\x", "", false, "\\.\\??\\c:\\x", "\\.\\??\\c:", "x"},
      // A rooted result whose second byte is ":" would read as the drive "\:".
      {"\\a\\..\\:", "", false, "\\.\\:", "\\", ":"},
      {"/.//:x", "", false, "\\.\\:x", "\\", ":x"},
      // A \??\ device alone names itself: a "." behind it would join its name.
      {"\\??\\C:", "\\??\\C:", false, "\\??\\C:", "\\??\\C:", backslash},
      {"\\?" "?/", "\\??\\", false, "\\??\\", "\\??\\", backslash},  // "??/" split: no trigraph
      {"a\\..\\..", "", false, "..", ".", ".."},
      {"a/b/../../..", "", false, "..", ".", ".."},
      {"C:\\x\\.", "C:", true, "C:\\x", "C:\\x", "."},
      {"C:\\x\\..", "C:", true, "C:\\", "C:\\x", ".."},
      {"C:x\\..\\..\\y", "C:", false, "C:..\\y", "C:..", "y"},
      {"C:\\a\\\\b\\\\", "C:", true, "C:\\a\\b", "C:\\a\\b", "b"},
      {"\\\\\\", "\\\\\\", true, "\\\\\\", "\\\\\\", backslash},  // three separators: a UNC volume of its own
      // Multi-byte characters pass unchanged.
      {"C:\\Caf\xC3\xA9\\\xE4\xB8\xAD\xE6\x96\x87\\\xF0\x9F\x98\x80.md", "C:", true,
       "C:\\Caf\xC3\xA9\\\xE4\xB8\xAD\xE6\x96\x87\\\xF0\x9F\x98\x80.md", "C:\\Caf\xC3\xA9\\\xE4\xB8\xAD\xE6\x96\x87",
       "\xF0\x9F\x98\x80.md"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.volume, volumeNameOf(c.path)) << c.path;
    EXPECT_EQ(c.absolute, isAbsolutePath(c.path)) << c.path;
    EXPECT_EQ(c.cleaned, cleanPath(c.path)) << c.path;
    EXPECT_EQ(c.parent, parentFolder(c.path)) << c.path;
    EXPECT_EQ(c.final, finalElement(c.path)) << c.path;
  }
}

TEST(WindowsPath, CleaningIsIdempotent) {
  const std::string_view paths[] = {
      "C:/docs/x/../y.md", "a/../c:", "./ab:c", "\\a\\..\\??\\c:\\x", "..\\..\\x", "", "C:",
      "//server/share/../x", "\\\\?\\C:\\x\\..\\y", "a\\..\\..", "\\\\server\\", "C:x\\..\\..\\y",
      "\\a\\..\\:", "\\a\\..\\:x", "\\??\\C:", "\\?" "?/", "\\??\\x\\..", "\\\\?\\C:",
      // a ".." hides the change when what follows matches the input again
      "\\?" "?a\\..\\?" "?\\", "\\:a\\..\\:",
  };
  for (std::string_view path : paths) {
    const std::string once = cleanPath(path);
    EXPECT_EQ(once, cleanPath(once)) << path;
  }
}

TEST(WindowsPath, RelativePath) {
  struct Case {
    std::string_view base, target;
    bool ok;
    std::string_view want;
  };
  const Case cases[] = {
      {"C:\\docs", "C:\\docs\\a.md", true, "a.md"},
      {"C:\\docs", "c:\\DOCS\\Sub\\b.md", true, "Sub\\b.md"},
      {"C:\\docs", "C:\\DOCS", true, "."},
      {"C:\\docs", "C:\\docsX\\c.md", true, "..\\docsX\\c.md"},
      {"C:\\a\\b", "C:\\a", true, ".."},
      {"C:\\a", "C:\\a\\..foo", true, "..foo"},
      {"C:\\docs", "D:\\x", false, ""},
      {"C:\\docs", "README.md", false, ""},
      {"C:\\docs", "C:relative.md", false, ""},
      {"C:\\docs", ".", false, ""},
      {"C:\\docs", "\\rooted.md", false, ""},
      {".", "README.md", true, "README.md"},
      {".", "..\\x", true, "..\\x"},
      {".", "C:\\x", false, ""},
      {"..\\a", "x", false, ""},
      {"\\\\SERVER\\Share", "\\\\server\\share\\g.md", true, "g.md"},
      {"\\\\server\\share", "\\\\server\\share\\", true, "."},
      {"\\\\server\\share\\", "\\\\server\\share", false, ""},
      // Further edges.
      {"C:\\a\\b\\c", "C:\\a\\x", true, "..\\..\\x"},
      {"C:\\a\\b\\c", "C:\\", true, "..\\..\\.."},
      {"C:\\", "C:\\x\\y", true, "x\\y"},
      {"C:.", "C:a.md", true, "a.md"},
      {"C:.", "C:\\docs\\a.md", false, ""},
      {"\\\\server\\share", "\\\\server\\other\\d.md", false, ""},
      {"C:\\x", "\\\\?\\C:\\x", false, ""},  // different volume names
      {"\\??\\C:", "\\??\\C:\\x", true, "x"},  // a device stands for its root folder, like a share
      {"\\\\.\\C:", "\\\\.\\C:\\x", true, "x"},
      {"a\\b", "a\\b\\c", true, "c"},
      {"a", "..\\x", true, "..\\..\\x"},
      {"..", "..\\x", true, "x"},
      {"C:\\docs", "C:\\docs\\x\\..", true, "."},
      {"C:\\docs", "C:\\docs\\x\\..\\..\\y", true, "..\\y"},
      // Folding: Kelvin sign and k, long s and S, É and é, of different byte lengths.
      {"C:\\\xE2\x84\xAA\\\xC5\xBFub", "c:\\k\\SUB\\f.md", true, "f.md"},
      {"C:\\\xC3\x89t\xC3\xA9", "C:\\\xC3\xA9T\xC3\x89\\\xE4\xB8\xAD.md", true, "\xE4\xB8\xAD.md"},
      {"C:\\\xC3\x89t\xC3\xA9", "C:\\Ete\\x", true, "..\\Ete\\x"},
  };
  for (const Case& c : cases) {
    const relativePathResult got = relativePathOf(c.base, c.target);
    EXPECT_EQ(c.ok, got.ok) << c.base << " | " << c.target;
    if (c.ok) {
      EXPECT_EQ(c.want, got.path) << c.base << " | " << c.target;
    }
  }
}

}  // namespace
}  // namespace tarq
