// The floor for a program that must hold its whole input before writing:
// reads standard input to its end into memory, in blocks that are never
// copied, then writes it all to standard output. With --stream, the floor
// for one that writes as it reads: each read of up to 1 MiB is written at
// once, through one buffer.
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string_view>
#include <vector>

#include "text/byte_blocks.h"

namespace {

bool writeAll(std::string_view piece) {
  while (!piece.empty()) {
    const ssize_t written = write(STDOUT_FILENO, piece.data(), piece.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    piece.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

int stream() {
  const std::size_t size = tarq::byteBlockMaxSize;
  const std::unique_ptr<char[]> buffer(new char[size]);
  for (;;) {
    const ssize_t count = read(STDIN_FILENO, buffer.get(), size);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return 1;
    if (count == 0) return 0;
    if (!writeAll({buffer.get(), static_cast<std::size_t>(count)})) return 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string_view(argv[1]) == "--stream") return stream();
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
    if (!writeAll(piece)) return 1;
  }
  return 0;
}
