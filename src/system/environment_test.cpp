#include "system/environment.h"

#include <gtest/gtest.h>

namespace tarq {
namespace {

TEST(EnvironmentName, EqualsSignRules) {
  struct Case {
    std::u16string_view entry, want;
  };
  const Case cases[] = {
      {u"PATH=C:\\Docker", u"PATH"},
      {u"A=b=c", u"A"},
      {u"=C:=C:\\work", u"=C:"},
      {u"=ExitCode=00000000", u"=ExitCode"},
      {u"NOEQUALS", u"NOEQUALS"},
      {u"=", u"="},
      {u"EMPTY=", u"EMPTY"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.want, environmentName(c.entry));
}

TEST(EnvironmentName, LetterCaseAsTheSystemIgnoresIt) {
  struct Case {
    std::u16string a, b;
    bool same;
  };
  const Case cases[] = {
      {u"Path", u"PATH", true},
      {u"path", u"PATHEXT", false},
      {u"", u"", true},
      {u"[", u"{", false},  // 0x5B and 0x7B differ by 0x20 but are not letters
      {u"@", u"`", false},
      {u"\u00C9T\u00C9", u"\u00E9t\u00E9", true},  // Été
      {u"\u0394\u0401", u"\u03B4\u0451", true},     // Greek and Cyrillic
      {u"\u00C9", u"E", false},
      // Letters whose simple mappings do not lead back stay apart, as in
      // the system's own table: the Kelvin sign, long s, dotless i, the
      // micro sign, final sigma, capital sharp s, a titlecase digraph.
      {u"DOC\u212AER", u"DOCKER", false},
      {u"\u017F", u"S", false},
      {u"\u0131", u"I", false},
      {u"\u0130", u"i", false},
      {u"\u00B5", u"\u039C", false},
      {u"\u03C2", u"\u03A3", false},
      {u"\u1E9E", u"\u00DF", false},
      {u"\u01C5", u"\u01C4", false},
      {u"\u01C6", u"\u01C4", true},
      {u"\u039C", u"\u03BC", true},
      {u"\uAB70", u"\u13A0", true},  // Cherokee
      // Beyond U+FFFF, two code units each: no case, as for the system.
      {u"\U00010400", u"\U00010428", false},
      {u"\U00010400", u"\U00010400", true},
      {std::u16string(u"\xD800"), std::u16string(u"\xD800"), true},
      {std::u16string(u"\xD800"), std::u16string(u"\xDC00"), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.same, sameEnvironmentName(c.a, c.b))
        << testing::PrintToString(c.a) << " | " << testing::PrintToString(c.b);
    EXPECT_EQ(c.same, sameEnvironmentName(c.b, c.a));
    EXPECT_EQ(c.same, environmentNameKey(c.a) == environmentNameKey(c.b));
  }
}

TEST(EnvironmentValue, FirstEntryOfTheName) {
  using namespace std::string_view_literals;
  const std::u16string_view block =
      u"=C:=C:\\work\0path=first\0PATH=second\0FLAG\0flag=set\0EMPTY=\0A=b=c\0X\u212A=kelvin\0XK=k\0"sv;
  struct Case {
    std::u16string_view name;
    std::optional<std::u16string_view> want;
  };
  const Case cases[] = {
      {u"PATH", u"first"},  // the first of two names that differ only in case
      {u"Path", u"first"},
      {u"=C:", u"C:\\work"},
      {u"FLAG", u"set"},  // an entry without "=" has no value
      {u"EMPTY", u""},
      {u"A", u"b=c"},
      {u"xk", u"k"},  // the Kelvin sign is no k
      {u"X\u212A", u"kelvin"},
      {u"MISSING", std::nullopt},
      {u"PAT", std::nullopt},
      {u"", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.want, environmentValue(block, c.name)) << testing::PrintToString(std::u16string(c.name));
  }
  EXPECT_EQ(std::nullopt, environmentValue(u"", u"PATH"));
  // The block ends at its first empty entry.
  EXPECT_EQ(std::nullopt, environmentValue(u"A=1\0\0B=2\0"sv, u"B"));
}

TEST(EnvironmentBlock, Split) {
  const std::u16string block(u"A=1\0=C:=C:\\w\0B=\0\0", 17);
  EXPECT_EQ((std::vector<std::u16string>{u"A=1", u"=C:=C:\\w", u"B="}), splitEnvironmentBlock(block));
  EXPECT_EQ(std::vector<std::u16string>{}, splitEnvironmentBlock(std::u16string(u"\0\0", 2)));
}

}  // namespace
}  // namespace tarq
