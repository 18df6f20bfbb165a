/*
 * Checks the cleaning of environment entries and the conversion between a list and a NUL-separated
 * block, comparing whole lists so that order counts as well as content.
 */
#include "command/environment_block.h"

#include <gtest/gtest.h>

#include "system/environment.h"

namespace tarq {
namespace {

using entries = std::vector<std::u16string>;

TEST(DockerEnvironment, DuplicatesAndSystemRoot) {
  struct Case {
    const char* what;
    entries in, want;
  };
  // Path at index 0 and PATH at index 2 share a key, so index 2 wins and X=1 comes first. In A==2
  // the name ends at the first = after its first character, which leaves "=2" as the value.
  // Unicode case folding would join U+212A with K and U+017F with s; these cases require them to
  // stay apart.
  const Case cases[] = {
      {"no duplicates: order kept, SystemRoot already present",
       {u"B=2", u"SystemRoot=C:\\Windows", u"A=1"},
       {u"B=2", u"SystemRoot=C:\\Windows", u"A=1"}},
      {"last of a name stays, at its own position",
       {u"Path=C:\\a", u"X=1", u"PATH=C:\\b", u"SYSTEMROOT=C:\\W"},
       {u"X=1", u"PATH=C:\\b", u"SYSTEMROOT=C:\\W"}},
      {"missing SYSTEMROOT is appended empty", {u"A=1"}, {u"A=1", u"SYSTEMROOT="}},
      {"empty environment", {}, {u"SYSTEMROOT="}},
      {"systemroot in lower case counts, even with an empty value",
       {u"systemroot=", u"A=1"},
       {u"systemroot=", u"A=1"}},
      {"names beginning with = are compared up to the second =",
       {u"=C:=C:\\one", u"=D:=D:\\", u"=c:=C:\\two", u"SystemRoot=x"},
       {u"=D:=D:\\", u"=c:=C:\\two", u"SystemRoot=x"}},
      {"a name alone and the same name with a value are duplicates",
       {u"FLAG", u"flag=1", u"SystemRoot=x"},
       {u"flag=1", u"SystemRoot=x"}},
      {"empty entries dropped", {u"", u"A=1", u"", u"SystemRoot=x"}, {u"A=1", u"SystemRoot=x"}},
      {"a value is not part of the name",
       {u"A=1", u"AB=1", u"A==2", u"SystemRoot=x"},
       {u"AB=1", u"A==2", u"SystemRoot=x"}},
      {"a name that only begins with SYSTEMROOT does not count",
       {u"SYSTEMROOTX=1", u"SYSTEMROO=1"},
       {u"SYSTEMROOTX=1", u"SYSTEMROO=1", u"SYSTEMROOT="}},
      {"values with lone surrogates pass unchanged",
       {std::u16string(u"V=a\xD800z"), u"SystemRoot=x"},
       {std::u16string(u"V=a\xD800z"), u"SystemRoot=x"}},
      {"letters beyond ASCII match their other case",
       {u"\u00C9T\u00C9=1", u"\u0394=1", u"\u00E9t\u00E9=2", u"\u03B4=2", u"SystemRoot=x"},
       {u"\u00E9t\u00E9=2", u"\u03B4=2", u"SystemRoot=x"}},
      {"the Kelvin sign and long s are not K and S to the system",
       {u"\u212A=1", u"K=2", u"\u017F=1", u"s=2", u"SystemRoot=x"},
       {u"\u212A=1", u"K=2", u"\u017F=1", u"s=2", u"SystemRoot=x"}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.want, dockerEnvironment(c.in)) << c.what;
}

TEST(EnvironmentBlock, SplitAndJoin) {
  // The explicit length keeps the inner NULs, at which the string would otherwise end: 4 + 9 + 3
  // units for the entries with their NULs, plus 1 that ends the block, make 17.
  const std::u16string block(u"A=1\0=C:=C:\\w\0B=\0\0", 17);
  const entries want = {u"A=1", u"=C:=C:\\w", u"B="};
  EXPECT_EQ(want, splitEnvironmentBlock(block));
  EXPECT_EQ(block, joinEnvironmentBlock(want));
  // Without entries the block still holds two NULs, not one.
  EXPECT_EQ(std::u16string(u"\0\0", 2), joinEnvironmentBlock({}));
}

}  // namespace
}  // namespace tarq
