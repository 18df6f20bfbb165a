#pragma once
// Shared by the fuzz targets: a property that does not hold ends the run
// with a message, so libFuzzer keeps the input that broke it.
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace tarq {

inline void printEscaped(const char* label, std::string_view text) {
  std::fprintf(stderr, "  %s: \"", label);
  for (unsigned char c : text) {
    if (c == '\\' || c == '"') {
      std::fprintf(stderr, "\\%c", c);
    } else if (c >= 0x20 && c < 0x7F) {
      std::fputc(c, stderr);
    } else {
      std::fprintf(stderr, "\\x%02x", c);
    }
  }
  std::fputs("\"\n", stderr);
}

// Ends the run when the property is false; the texts are printed escaped.
inline void requireThat(bool holds, const char* property, std::string_view a = {}, std::string_view b = {}) {
  if (holds) return;
  std::fprintf(stderr, "property broken: %s\n", property);
  if (!a.empty()) printEscaped("first", a);
  if (!b.empty()) printEscaped("second", b);
  std::abort();
}

}  // namespace tarq
