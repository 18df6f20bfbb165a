#pragma once
// ASCII letter case, for the rules that change or ignore it in ASCII alone
// (device prefixes, file extensions). Only A to Z change; every other byte
// or code point stays as it is. Comparing texts in general is case_fold's.
#include <string>
#include <string_view>

namespace tarq {

// c with A to Z made a to z; c is a char, an unsigned char or a code point.
template <typename C>
constexpr C asciiLower(C c) {
  return c >= C('A') && c <= C('Z') ? static_cast<C>(c + ('a' - 'A')) : c;
}

inline std::string asciiLowered(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = asciiLower(c);
  return lower;
}

}  // namespace tarq
