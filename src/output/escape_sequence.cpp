/*
 * Reads terminal escape sequences byte by byte as a state machine whose whole memory is the
 * caller's step, so a sequence may be split between pieces of text at any byte.
 */
#include "output/escape_sequence.h"

namespace tarq {

std::size_t readEscapeSequence(escapeStep& step, std::string_view c, std::size_t at, bool& complete) {
  complete = false;
  for (; at < c.size(); ++at) {
    const auto b = static_cast<unsigned char>(c[at]);
    const bool intermediate = b >= 0x20 && b <= 0x2F;
    // In the cases below, continue takes the next byte, while break leaves the switch and ends the
    // sequence, complete or broken off.
    switch (step) {
      case escapeStep::afterEscape:
        if (b == '[' || b == ']' || intermediate) {
          step = b == '[' ? escapeStep::parameters : b == ']' ? escapeStep::osc : escapeStep::intermediates;
          continue;
        }
        complete = b >= 0x30 && b <= 0x7E;
        break;
      case escapeStep::parameters:
        // A byte that is no parameter may be an intermediate or the final byte, so the next case
        // judges it. Parameters are not accepted again after an intermediate.
        if (b >= 0x30 && b <= 0x3F) continue;
        [[fallthrough]];
      case escapeStep::csiIntermediates:
        if (intermediate) {
          step = escapeStep::csiIntermediates;
          continue;
        }
        complete = b >= 0x40 && b <= 0x7E;
        break;
      case escapeStep::intermediates:
        if (intermediate) continue;
        complete = b >= 0x30 && b <= 0x7E;
        break;
      case escapeStep::osc:
        if (b == '8') {
          step = escapeStep::osc8;
          continue;
        }
        step = escapeStep::none;  // "ESC ]" is all there is to read of it
        complete = true;
        return at;
      case escapeStep::osc8:
        if (b == ';') {
          step = escapeStep::osc8Parameters;
          continue;
        }
        break;
      case escapeStep::osc8Parameters:
        if (b == ';') {
          complete = true;
          break;
        }
        if (b >= 0x20 && b <= 0x7E) continue;
        break;
      case escapeStep::none: break;
    }
    step = escapeStep::none;
    // For "[31mX" read from 0, the m at 3 completes the sequence and 4 is returned.
    return complete ? at + 1 : at;
  }
  return at;
}

}  // namespace tarq
