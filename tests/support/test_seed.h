#pragma once
// The seed of a test that draws random cases: TARQ_TEST_SEED when set, to
// replay a failure, else a fresh one. Tests report it with every failure
// (seedTrace), so any failing run can be given back.
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>

namespace tarq {

inline std::uint64_t testSeed() {
  if (const char* given = std::getenv("TARQ_TEST_SEED"); given != nullptr && *given != '\0') {
    return std::strtoull(given, nullptr, 10);
  }
  std::random_device device;
  return (std::uint64_t{device()} << 32) | device();
}

inline std::string seedTrace(std::uint64_t seed) {
  return "seed " + std::to_string(seed) + " (TARQ_TEST_SEED=" + std::to_string(seed) + " replays it)";
}

}  // namespace tarq
