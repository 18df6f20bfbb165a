#pragma once
// Terminal escape sequences in text, read as they arrive: a path may begin
// right after one (a colour, say), and a hyperlink's address begins after
// the parameters of "ESC ] 8 ;".
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tarq {

inline constexpr unsigned char escapeByte = 0x1B;

// How far an escape sequence has come: ESC, then "[" and parameter bytes
// (a CSI sequence, such as a colour), or intermediate bytes; a final byte
// completes it. "ESC ]" begins an OSC sequence: a hyperlink, "ESC ] 8 ;",
// is read up to the ";" that ends its parameters, where its address begins.
enum class escapeStep : std::uint8_t {
  none, afterEscape, parameters, csiIntermediates, intermediates, osc, osc8, osc8Parameters,
};

// Reads on in an escape sequence from `at`, step saying how far it has come
// (afterEscape right after ESC). Returns where the scan goes on: after the
// sequence when it is complete (and says so), at the byte that broke it
// off, which is read on its own, or at the end when it goes on.
std::size_t readEscapeSequence(escapeStep& step, std::string_view c, std::size_t at, bool& complete);

}  // namespace tarq
