#pragma once
// Finding and running docker.exe: its standard output relayed as it comes,
// standard input shared with the proxy, and standard error either shared
// or relayed as it comes as well.
#include <cstdint>
#include <string>
#include <vector>

#include "output/output_relay.h"
#include "system/system.h"

namespace tarq {

enum class runOutcome { success, toolFailure, runFailure };

struct runResult {
  runOutcome outcome = runOutcome::runFailure;
  std::uint32_t exitStatus = 0;  // all 32 bits; 0 after success
  std::string error;             // for a run failure
};

// One of docker.exe's streams, relayed to one of the proxy's own.
struct relayedStream {
  outputStream out;
  outputRelay relay;
};

// Starts docker.exe, found at path by searchDocker, with the vector and
// waits until it has ended and its output has been read to the end: a
// reading thread per relayed stream hands each piece to the stream's relay
// and writes what the relay gives back to the stream at once. Without
// `error`, docker.exe writes to the proxy's own standard error. What the
// relays still hold at the end is the caller's to write (Windows only).
runResult runDocker(const std::string& path, const std::vector<std::string>& vector, relayedStream& output,
                    relayedStream* error);

}  // namespace tarq
