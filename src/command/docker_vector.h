#pragma once
// The argument vector of "docker.exe run": head, root mount, working folder,
// extra options, added mounts, image, tool arguments, in that order.
#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "paths/path_mapping.h"

namespace tarq {

// The value that follows "--mount": one RFC 4180 record of
// type=bind, source=..., target=... and, for read-only mounts, readonly.
std::string mountValue(std::string_view source, std::string_view target, bool readOnly);

// The whole vector: head, the root mount (Root exactly as configured), the
// working folder ("-w" and workingFolder, a container path inside the root
// mount), ExtraArgs, a read-only mount for every mapping after the root one,
// in list order, the image and the tool arguments.
std::vector<std::string> dockerVector(const config& settings, const std::vector<pathMapping>& mappings,
                                      std::vector<std::string>&& toolArguments,
                                      std::string_view workingFolder = workspaceFolder);

}  // namespace tarq
