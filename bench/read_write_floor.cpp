// The floor for a program that must hold its whole input before writing:
// reads standard input to its end into memory, in blocks that are never
// copied, then writes it all to standard output.
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <vector>

#include "text/byte_blocks.h"

int main() {
  tarq::byteBlocks held;
  for (;;) {
    const std::span<char> space = tarq::roomAtEnd(held);
    const ssize_t count = read(STDIN_FILENO, space.data(), space.size());
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return 1;
    if (count == 0) break;
    tarq::grow(held, static_cast<std::size_t>(count));
  }
  std::vector<std::string_view> pieces;
  tarq::heldPieces(held, pieces);
  for (std::string_view piece : pieces) {
    while (!piece.empty()) {
      const ssize_t written = write(STDOUT_FILENO, piece.data(), piece.size());
      if (written <= 0) return 1;
      piece.remove_prefix(static_cast<std::size_t>(written));
    }
  }
  return 0;
}
