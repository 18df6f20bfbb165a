#pragma once
// The seed of the tests that draw random cases: TARQ_TEST_SEED when set, to
// replay a failure, else a fresh one. It is drawn once per test program and
// printed then; tests name it with every failure (seedTrace), so any run can
// be given back.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

namespace tarq {

inline std::string seedTrace(std::uint64_t seed) {
  return "seed " + std::to_string(seed) + " (TARQ_TEST_SEED=" + std::to_string(seed) + " replays it)";
}

inline std::uint64_t drawTestSeed() {
  std::uint64_t seed = 0;
  if (const char* given = std::getenv("TARQ_TEST_SEED"); given != nullptr && *given != '\0') {
    seed = std::strtoull(given, nullptr, 10);
  } else {
    std::random_device device;
    seed = (std::uint64_t{device()} << 32) | device();
  }
  std::printf("random cases from %s\n", seedTrace(seed).c_str());
  std::fflush(stdout);
  return seed;
}

inline std::uint64_t testSeed() {
  static const std::uint64_t seed = drawTestSeed();
  return seed;
}

}  // namespace tarq
