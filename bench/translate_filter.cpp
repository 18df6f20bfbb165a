// The proxy's output path as a filter: reads standard input as the proxy
// reads docker.exe's output, translates it with the mapping list given as
// pairs of container and host paths, and writes standard output as the
// proxy does: at once what cannot be one JSON document, the translated
// document at the end. The same code as the proxy's, without Win32.
//
//   translate_filter /workspace 'C:\docs' /tarq-host/1 'D:\in' < in > out
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string_view>
#include <vector>

#include "launcher/output_relay.h"

namespace {

bool writeAll(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

bool writeAll(std::span<const std::string_view> pieces) {
  for (std::string_view piece : pieces) {
    if (!writeAll(piece)) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc % 2 == 0) {
    std::fprintf(stderr, "usage: %s [container host]... < input > output\n", argv[0]);
    return 2;
  }
  std::vector<tarq::pathMapping> mappings;
  for (int i = 1; i + 1 < argc; i += 2) mappings.push_back({argv[i + 1], argv[i]});
  tarq::outputRelay relay;
  tarq::startOutputRelay(relay, mappings);
  for (;;) {
    const std::span<char> space = tarq::readSpace(relay);
    const ssize_t count = read(STDIN_FILENO, space.data(), std::min(space.size(), tarq::outputReadSize));
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) {
      std::perror("translate_filter: read");
      return 1;
    }
    if (count == 0) break;
    if (!writeAll(tarq::acceptOutput(relay, static_cast<std::size_t>(count)))) return 1;
  }
  // Ends at once, as the proxy does: the memory goes with the process.
  std::_Exit(writeAll(tarq::finishOutput(relay)) ? 0 : 1);
}
