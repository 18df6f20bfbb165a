#pragma once
// Finding and running docker.exe: its standard output relayed as it comes,
// standard input and standard error shared with the proxy.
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

// Searches for docker.exe, starts it with the vector and waits until it has
// ended and its output has been read to the end: a reading thread hands
// each piece to the relay and writes what the relay gives back to out at
// once. What the relay still holds at the end is the caller's to write
// (Windows only).
runResult runDocker(const std::vector<std::string>& vector, outputRelay& relay, outputStream& out);

}  // namespace tarq
