#pragma once
// The argument vector of "docker.exe run": head, root mount, working folder,
// extra options, added mounts, image, tool arguments, in that order.
#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "paths/path_mapping.h"
#include "system/system.h"

namespace tarq {

// The value that follows "--mount": one RFC 4180 record of
// type=bind, source=..., target=... and, for read-only mounts, readonly.
std::string mountValue(std::string_view source, std::string_view target, bool readOnly);

// What follows "-i" for the tool's terminal: "-t", and the console window's
// size as COLUMNS and LINES (docker.exe sizes the terminal from its own
// standard output, which is the proxy's pipe, so the tool would see none).
// Only with "terminal": "auto" and standard input, output and error all on
// a console; nothing otherwise, so that redirected streams keep the pipe.
std::vector<std::string> terminalOptions(terminalChoice choice, const standardConsoles& consoles);

// The whole vector: head, the root mount (Root exactly as configured), the
// working folder ("-w" and workingFolder, a container path inside the root
// mount), ExtraArgs, a read-only mount for every mapping after the root one,
// in list order, the image and the tool arguments; the terminal options
// stand right after "-i".
std::vector<std::string> dockerVector(const config& settings, const std::vector<pathMapping>& mappings,
                                      std::vector<std::string>&& toolArguments,
                                      std::string_view workingFolder = workspaceFolder,
                                      const std::vector<std::string>& terminal = {});

}  // namespace tarq
