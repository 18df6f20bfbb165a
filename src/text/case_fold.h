#pragma once
// Unicode simple case folding: the one rule by which the whole program
// compares texts without regard to letter case (paths, configuration keys).
#include <string_view>

namespace tarq {

// The simple case folding of cp (statuses C and S of CaseFolding.txt);
// cp itself when it has none.
char32_t foldCase(char32_t cp);

// True when a and b are equal character by character after simple case
// folding. A byte that does not begin a valid UTF-8 sequence stands for
// itself and equals only the same byte.
bool equalFold(std::string_view a, std::string_view b);

// Simple case folding limited to the letters that pair with exactly one
// other letter both ways, each the other's simple uppercase or lowercase
// mapping (k and K); cp itself for every other code point, such as the
// Kelvin sign, long s, dotless i, micro sign and final sigma, whose simple
// mappings lead to a letter that does not lead back. These are the pairs
// that Windows' own upper-case table holds: two names that fold alike under
// it are one name to the system (see system/environment.h).
char32_t foldCasePair(char32_t cp);

}  // namespace tarq
