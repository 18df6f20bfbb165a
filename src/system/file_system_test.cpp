#include "system/file_system.h"

#include <gtest/gtest.h>

#include <string>

namespace tarq {
namespace {

TEST(ExtendedLengthPath, OnlyLongDriveAndSharePathsChange) {
  const std::string name(260, 'n');
  const std::string justShort(256, 's');                        // C:\ and 256 letters: 259 units
  const std::string wideLetters(130, 'x');                      // 130 units, 130 bytes
  const std::string threeByteLetters = [] {                     // 130 units, 390 bytes
    std::string text;
    for (int i = 0; i < 130; ++i) text += "\xE6\x96\x87";
    return text;
  }();
  struct Case {
    std::string path, want;
  };
  const Case cases[] = {
      {"C:\\" + name, "\\\\?\\C:\\" + name},
      {"C:\\" + justShort, "C:\\" + justShort},
      {"C:\\" + justShort + "s", "\\\\?\\C:\\" + justShort + "s"},  // 260 units: one too many
      {"\\\\server\\share\\" + name, "\\\\?\\UNC\\server\\share\\" + name},
      {"\\\\?\\C:\\" + name, "\\\\?\\C:\\" + name},  // already in that form
      {"\\\\.\\C:\\" + name, "\\\\.\\C:\\" + name},
      {"C:\\short", "C:\\short"},
      {"C:\\" + wideLetters, "C:\\" + wideLetters},
      {"C:\\" + threeByteLetters, "C:\\" + threeByteLetters},  // counted in UTF-16 units, not bytes
      // device forms, and what is not a full path, stay however long
      {"\\\\?\\UNC\\server\\share\\" + name, "\\\\?\\UNC\\server\\share\\" + name},
      {"\\??\\C:\\" + name, "\\??\\C:\\" + name},
      {"C:" + name, "C:" + name},
      {"\\" + name, "\\" + name},
      {name, name},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.want, extendedLengthPath(c.path)) << c.path;
}

}  // namespace
}  // namespace tarq
