#pragma once
// Finding and running docker.exe: its standard output captured, standard
// input and standard error shared with the proxy.
#include <cstdint>
#include <string>
#include <vector>

namespace tarq {

enum class runOutcome { success, toolFailure, runFailure };

struct runResult {
  runOutcome outcome = runOutcome::runFailure;
  std::uint32_t exitStatus = 0;  // for a tool failure, all 32 bits
  std::string error;             // for a run failure
  std::string output;            // everything docker.exe wrote to standard output
};

// Searches for docker.exe, starts it with the vector and waits until it has
// ended and its output is complete (Windows only).
runResult runDocker(const std::vector<std::string>& vector);

}  // namespace tarq
