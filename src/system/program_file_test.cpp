/*
 * Checks extendedLengthPath against a table of inputs and exact results: paths that gain a prefix,
 * device forms that stay, and texts that are not full paths.
 */
#include "system/program_file.h"

#include <gtest/gtest.h>

namespace tarq {
namespace {

TEST(ExtendedLengthPath, DrivesAndSharesGainThePrefix) {
  struct Case {
    std::string_view in, want;
  };
  const Case cases[] = {
      {"C:\\Tools\\bin\\lint.exe.json", "\\\\?\\C:\\Tools\\bin\\lint.exe.json"},
      {"z:\\x", "\\\\?\\z:\\x"},
      {"\\\\server\\share\\bin\\lint.exe.json", "\\\\?\\UNC\\server\\share\\bin\\lint.exe.json"},
      // device forms and prefixed paths stay
      {"\\\\?\\C:\\x", "\\\\?\\C:\\x"},
      {"\\\\?\\UNC\\server\\share\\x", "\\\\?\\UNC\\server\\share\\x"},
      {"\\\\.\\C:\\x", "\\\\.\\C:\\x"},
      {"\\??\\C:\\x", "\\??\\C:\\x"},
      // not full paths: left alone
      {"C:x", "C:x"},
      {"C:", "C:"},
      {"\\x", "\\x"},
      {"x", "x"},
      {"", ""},
      {"\\\\", "\\\\"},
      {"C:/x", "C:/x"},
  };
  // The input is streamed into the message so that a failure names its row, and EXPECT_EQ lets the
  // remaining rows run.
  for (const Case& c : cases) EXPECT_EQ(c.want, extendedLengthPath(c.in)) << c.in;
}

}  // namespace
}  // namespace tarq
