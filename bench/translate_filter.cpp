// The proxy's output path as a filter: reads standard input as the proxy
// reads docker.exe's output, translates it with the mapping list given as
// pairs of container and host paths, and writes standard output as the
// proxy does: at once what cannot be one JSON document (with --text, by the
// text rule, as with translateText), the translated document at the end.
// The same code as the proxy's, without Win32.
//
//   translate_filter [--text] /workspace 'C:\docs' /tarq-host/1 'D:\in' < in > out
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <span>
#include <string_view>
#include <vector>

#include "output/relay_loop.h"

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

struct fileSource {
  int fd;
};

tarq::pieceRead readOutputPiece(fileSource& source, std::span<char> space) {
  for (;;) {
    const ssize_t count = read(source.fd, space.data(), std::min(space.size(), tarq::outputReadSize));
    if (count > 0) return {static_cast<std::size_t>(count), false, {}};
    if (count == 0) return {0, true, {}};
    if (errno != EINTR) return {0, true, std::strerror(errno)};
  }
}

// Once a write has failed, nothing more is written, as in the proxy.
struct fileSink {
  bool failed = false;
};

void writeOutput(fileSink& sink, std::span<const std::string_view> pieces) {
  for (std::string_view piece : pieces) {
    if (!sink.failed && !writeAll(piece)) sink.failed = true;
  }
}

}  // namespace

int main(int argc, char** argv) {
  const bool text = argc > 1 && std::string_view(argv[1]) == "--text";
  const int first = text ? 2 : 1;
  if ((argc - first) % 2 != 0) {
    std::fprintf(stderr, "usage: %s [--text] [container host]... < input > output\n", argv[0]);
    return 2;
  }
  std::vector<tarq::pathMapping> mappings;
  for (int i = first; i + 1 < argc; i += 2) mappings.push_back({argv[i + 1], argv[i]});
  tarq::outputRelay relay;
  tarq::startOutputRelay(relay, mappings, text ? tarq::outputRule::documentOrText : tarq::outputRule::document);
  fileSource in{STDIN_FILENO};
  fileSink out;
  const std::string error = tarq::relayToEnd(relay, in, out);
  if (!error.empty()) {
    std::fprintf(stderr, "translate_filter: read: %s\n", error.c_str());
    return 1;
  }
  writeOutput(out, tarq::finishOutput(relay));
  // Ends at once, as the proxy does: the memory goes with the process.
  std::_Exit(out.failed ? 1 : 0);
}
