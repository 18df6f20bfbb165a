#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace tarq {

// Which of docker.exe's streams are read as text whose container paths
// become host paths (the key translateText): "stdout" and "stderr".
struct textStreams {
  bool standardOutput = false;
  bool standardError = false;
};

// The settings decoded from TARQ_DOCKER_PROXY_CONFIG.
struct config {
  std::string Image;
  std::string Root;
  std::vector<std::string> ExtraArgs;
  textStreams TranslateText = {};  // nothing unless asked for
};

// The outcome of decoding: on failure, the fatal message format and its
// argument (the reader's description), ready for fatal().
struct configResult {
  bool ok = false;
  config settings;
  std::string format;
  std::string argument;
};

// Decodes and validates the variable's value (UTF-8; unset means empty).
configResult loadConfig(std::string_view text);

}  // namespace tarq
