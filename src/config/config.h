#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace tarq {

// The tool's working folder: the root, as without the key, or the proxy's
// current folder when that lies inside the root.
enum class workingFolderChoice { root, current };

// Whether the tool gets a terminal: never (a pipe, as without the key), or
// when the proxy's standard input, output and error are all consoles
// ("auto").
enum class terminalChoice { never, atConsole };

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
  std::vector<std::string> PathOptions = {};  // option prefixes whose value is a path, besides --config=
  workingFolderChoice WorkingFolder = workingFolderChoice::root;
  textStreams TranslateText = {};  // nothing unless asked for
  terminalChoice Terminal = terminalChoice::never;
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

// The same for the text of a configuration file, whose path the failure
// messages name where they name the variable otherwise. An empty fileName
// means the text is the variable's.
configResult loadConfig(std::string_view text, std::string_view fileName);

}  // namespace tarq
