#include "text/utf16.h"

#include <gtest/gtest.h>

namespace tarq {
namespace {

TEST(Utf8ToUtf16, ValidTextAndBadBytes) {
  struct Case {
    std::string_view in;
    std::u16string_view want;
  };
  const Case cases[] = {
      {"", u""},
      {"plain C:\\proj", u"plain C:\\proj"},
      {"\xC3\xA9t\xC3\xA9", u"\u00E9t\u00E9"},
      {"\xE2\x82\xAC", u"\u20AC"},
      {"\xF0\x9F\x98\x80", u"\U0001F600"},  // needs a surrogate pair
      {std::string_view("a\0b", 3), std::u16string_view(u"a\0b", 3)},
      // Each byte that does not begin a valid sequence is one U+FFFD.
      {"\x80", u"\uFFFD"},
      {"a\xFF" "b", u"a\uFFFDb"},
      {"\xC0\xAF", u"\uFFFD\uFFFD"},          // overlong
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // encoded surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"\xE2\x82", u"\uFFFD\uFFFD"},          // cut short
  };
  for (const Case& c : cases) EXPECT_EQ(c.want, utf8ToUtf16(c.in)) << c.in;
}

TEST(Utf8ToUtf16DroppingIncompleteEnd, LeavesOutOnlyACompletableTail) {
  struct Case {
    std::string_view in;
    std::u16string_view want;
  };
  const Case cases[] = {
      {"hello", u"hello"},
      {"ok\xE2\x82", u"ok"},
      {"ok\xE2", u"ok"},
      {"ok\xF0\x9F\x98", u"ok"},
      {"ok\xC3", u"ok"},
      // Not the start of any valid sequence: shown as U+FFFD.
      {"ok\xE0\x80", u"ok\uFFFD\uFFFD"},
      {"ok\xFF", u"ok\uFFFD"},
      {"ok\x80", u"ok\uFFFD"},
      // A bad sequence in the middle stays visible.
      {"\xE2\x82z", u"\uFFFD\uFFFDz"},
      {"\xE2\x82\xAC", u"\u20AC"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.want, utf8ToUtf16DroppingIncompleteEnd(c.in)) << c.in;
}

// Output cut into pieces anywhere shows the same characters as the whole:
// accents, CJK, a four-byte character, bad bytes and a sequence that is
// cut by a bad byte, split at every position into two and into three.
TEST(Utf8PieceToUtf16, CharactersCutBetweenPiecesComeOutWhole) {
  const std::string_view texts[] = {
      "caf\xC3\xA9 \xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80 x\xFFy \xE2\x82z \xED\xA0\x80 \xC3",
      "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC",
  };
  for (std::string_view text : texts) {
    const std::u16string want = utf8ToUtf16DroppingIncompleteEnd(text);
    for (std::size_t i = 0; i <= text.size(); ++i) {
      for (std::size_t j = i; j <= text.size(); ++j) {
        std::string carry;
        std::u16string got = utf8PieceToUtf16(carry, text.substr(0, i));
        got += utf8PieceToUtf16(carry, text.substr(i, j - i));
        got += utf8PieceToUtf16(carry, text.substr(j));
        ASSERT_EQ(want, got) << "cut at " << i << " and " << j << " of " << text;
        EXPECT_LE(carry.size(), 3u);
      }
    }
  }
}

TEST(Utf16ToUtf8, PairsAndLoneSurrogates) {
  struct Case {
    std::u16string_view in;
    std::string_view want;
  };
  const Case cases[] = {
      {u"", ""},
      {u"C:\\proj", "C:\\proj"},
      {u"\u00E9\u20AC", "\xC3\xA9\xE2\x82\xAC"},
      {u"\U0001F600", "\xF0\x9F\x98\x80"},
      {u"a\xD800" "b", "a\xEF\xBF\xBD" "b"},  // lone high surrogate
      {u"\xDC00", "\xEF\xBF\xBD"},           // lone low surrogate
      {u"\xD800", "\xEF\xBF\xBD"},           // high surrogate at the end
      {u"\xDC00\xD800", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // pair in the wrong order
  };
  for (const Case& c : cases) EXPECT_EQ(c.want, utf16ToUtf8(c.in));
}

TEST(Utf16Conversion, EveryScalarValueRoundTrips) {
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    std::u16string wide;
    if (cp < 0x10000) {
      wide.push_back(static_cast<char16_t>(cp));
    } else {
      wide.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
      wide.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    }
    ASSERT_EQ(wide, utf8ToUtf16(utf16ToUtf8(wide))) << std::hex << static_cast<unsigned>(cp);
  }
}

}  // namespace
}  // namespace tarq
