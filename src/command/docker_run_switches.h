#pragma once
// The options of "docker run" that take no value, as docker.exe's flag
// parser reads them: every other option takes one, the rest of its word
// ("-eX", "--env=X") or the next word ("-e X"). In a word of one-letter
// options ("-it", "-ie X") the letters up to the first that takes a value
// are switches. Whoever reads a vector's options (the trace's masking, the
// development docker.exe) reads them by this one table.
#include <algorithm>
#include <array>
#include <string_view>

namespace tarq {

// detach, interactive, publish all, quiet, terminal
inline constexpr std::string_view dockerRunShortSwitches = "diPqt";

inline constexpr std::array<std::string_view, 15> dockerRunLongSwitches = {
    "detach",         "disable-content-trust", "help",       "init", "interactive",
    "no-healthcheck", "oom-kill-disable",      "privileged", "publish-all", "quiet",
    "read-only",      "rm",                    "sig-proxy",  "tty",  "use-api-socket"};

inline bool isDockerRunShortSwitch(char letter) { return dockerRunShortSwitches.find(letter) != std::string_view::npos; }

inline bool isDockerRunLongSwitch(std::string_view name) {
  return std::find(dockerRunLongSwitches.begin(), dockerRunLongSwitches.end(), name) != dockerRunLongSwitches.end();
}

}  // namespace tarq
