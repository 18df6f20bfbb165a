#include "text/case_fold.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace tarq {
namespace {

TEST(FoldCase, SimpleFoldings) {
  struct Case {
    char32_t in, want;
  };
  const Case cases[] = {
      {U'A', U'a'}, {U'Z', U'z'}, {U'a', U'a'}, {U'@', U'@'}, {U'[', U'['},  // neighbours of A-Z
      {U'\0', U'\0'},
      {U'\u00C9', U'\u00E9'},  // É
      {U'\u00E9', U'\u00E9'},
      {U'\u00D7', U'\u00D7'},  // multiplication sign sits between the Latin-1 capitals
      {U'\u00B5', U'\u03BC'},  // micro sign folds to Greek mu
      {U'\u212A', U'k'},       // Kelvin sign: three bytes fold to one
      {U'\u017F', U's'},       // long s: two bytes fold to one
      {U'\u0100', U'\u0101'},  // alternating pairs of Latin Extended-A
      {U'\u0101', U'\u0101'},
      {U'\u012E', U'\u012F'},
      {U'\u0130', U'\u0130'},  // dotted capital I has only a full/Turkic folding
      {U'\u1E9E', U'\u00DF'},  // capital sharp s: status S
      {U'\u03A3', U'\u03C3'},  // sigma and final sigma meet
      {U'\u03C2', U'\u03C3'},
      {U'\u13F8', U'\u13F0'},    // Cherokee folds to the capitals
      {U'\uAB70', U'\u13A0'},
      {U'\U00010400', U'\U00010428'},  // Deseret, four bytes
      {U'\U0001E921', U'\U0001E943'},  // Adlam, the last run of the table
      {U'\U0001E922', U'\U0001E922'},
      {U'\u4E2D', U'\u4E2D'},  // CJK has no case
      {U'\U0001F600', U'\U0001F600'},
      {U'\U0010FFFF', U'\U0010FFFF'},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(static_cast<unsigned>(c.want), static_cast<unsigned>(foldCase(c.in)))
        << std::hex << static_cast<unsigned>(c.in);
  }
}

TEST(EqualFold, ComparesCharacterByCharacter) {
  struct Case {
    std::string a, b;
    bool want;
  };
  const Case cases[] = {
      {"", "", true},
      {"Docs", "dOCS", true},
      {"docs", "docsX", false},
      {"docsX", "docs", false},
      {"[", "{", false},  // 0x5B and 0x7B differ by 0x20 but are not letters
      {"@", "`", false},
      {"\xC3\x89t\xC3\xA9", "\xC3\xA9T\xC3\x89", true},  // Été / éTÉ
      {"\xC3\x89", "E", false},
      {"\xE2\x84\xAA", "k", true},  // Kelvin sign (3 bytes) and k (1 byte)
      {"\xE2\x84\xAAm", "KM", true},
      {"\xC5\xBF", "S", true},      // long s (2 bytes) and S
      {"Ma\xC3\x9F", "MASS", false},  // ß has no simple folding to ss
      {"\xE1\xBA\x9E", "\xC3\x9F", true},  // capital sharp s, 3 bytes and 2
      {"\xE4\xB8\xAD\xE6\x96\x87", "\xE4\xB8\xAD\xE6\x96\x87", true},  // CJK
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x81", false},  // emoji differ in the last byte
      {"\xF0\x90\x90\x80", "\xF0\x90\x90\xA8", true},   // Deseret capital and small
      // Bytes that begin no valid sequence stand for themselves.
      {"\xFF", "\xFF", true},
      {"\xFF", "\xFE", false},
      {"a\x80", "A\x80", true},
      {"\xC3", "\xC3\x89", false},          // cut-short sequence against a whole one
      {"\xC3\x89", "\xC3", false},
      {"\xE9", "\xC3\xA9", false},          // Latin-1 byte is not the code point U+00E9
      {"\xC0\x80", std::string(1, '\0'), false},  // overlong NUL is two raw bytes
      {std::string("\xC0\x80", 2), std::string("\xC0\x80", 2), true},
      {"\xED\xA0\x80", "\xED\xA0\x80", true},  // encoded surrogate: raw bytes
      {"\xE2\x84", "\xE2\x84\xAA", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.want, equalFold(c.a, c.b)) << c.a << " | " << c.b;
    EXPECT_EQ(c.want, equalFold(c.b, c.a)) << c.b << " | " << c.a;
  }
}

TEST(FoldCasePair, OnlyLettersThatMapBothWays) {
  struct Case {
    char32_t in, want;
  };
  const Case cases[] = {
      {U'K', U'k'}, {U'k', U'k'}, {U'S', U's'}, {U'I', U'i'},
      {U'\u212A', U'\u212A'},  // Kelvin sign: maps to k, but K maps back to k, not to it
      {U'\u017F', U'\u017F'},  // long s: its uppercase S lowercases to s
      {U'\u0131', U'\u0131'},  // dotless i: no simple folding at all
      {U'\u0130', U'\u0130'},  // dotted capital I: likewise
      {U'\u00B5', U'\u00B5'},  // micro sign: its uppercase is Greek capital mu
      {U'\u039C', U'\u03BC'},  // Greek capital mu and mu are a pair
      {U'\u03C2', U'\u03C2'},  // final sigma stays apart from sigma
      {U'\u03A3', U'\u03C3'},
      {U'\u1E9E', U'\u1E9E'},  // capital sharp s and sharp s: no pair
      {U'\u00DF', U'\u00DF'},
      {U'\u01C4', U'\u01C6'},  // DZ with caron and dz with caron are a pair...
      {U'\u01C5', U'\u01C5'},  // ...that the titlecase form stays out of
      {U'\u00C9', U'\u00E9'},  // an ordinary pair
      {U'\uAB70', U'\u13A0'},  // Cherokee folds to the capitals
      {U'\U00010400', U'\U00010428'},  // Deseret
      {U'\u4E2D', U'\u4E2D'},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(static_cast<unsigned>(c.want), static_cast<unsigned>(foldCasePair(c.in)))
        << std::hex << static_cast<unsigned>(c.in);
  }
}

// Under plain simple folding, each class holds one pair of letters and
// perhaps some one-way foldings. Once those are left out, one code point
// besides the folded form still folds to it: a one-way folding missing from
// the list would leave two, a pair listed by mistake none. Only the class of
// sharp s holds no pair at all.
TEST(FoldCasePair, EachClassKeepsOnePair) {
  std::map<char32_t, int> kept;  // folded form -> other code points that still fold to it
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    const char32_t folded = foldCase(cp);
    if (folded == cp) continue;
    int& count = kept[folded];
    if (foldCasePair(cp) == folded) ++count;
  }
  ASSERT_GT(kept.size(), 1000u);
  for (const auto& [folded, count] : kept) {
    EXPECT_EQ(folded == U'\u00DF' ? 0 : 1, count) << std::hex << static_cast<unsigned>(folded);
  }
}

}  // namespace
}  // namespace tarq
