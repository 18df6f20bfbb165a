#pragma once
// Conversions between the proxy's UTF-8 texts and the UTF-16 of the system
// boundary (environment, command lines, console output).
#include <string>
#include <string_view>

namespace tarq {

// Every byte that does not begin a valid UTF-8 sequence becomes U+FFFD.
std::u16string utf8ToUtf16(std::string_view text);

// Like utf8ToUtf16, but an incomplete sequence at the very end is left out,
// for output whose remainder the reader will never see.
std::u16string utf8ToUtf16DroppingIncompleteEnd(std::string_view text);

// For output that comes in pieces: converts carry (the incomplete sequence
// left at the end of the last piece) and the piece, and leaves in carry the
// incomplete sequence at the end of this one, so that a character cut
// between two pieces comes out whole. What is left at the very end of the
// output is never shown.
std::u16string utf8PieceToUtf16(std::string& carry, std::string_view piece);

// A lone surrogate becomes U+FFFD.
std::string utf16ToUtf8(std::u16string_view text);

}  // namespace tarq
