#pragma once
// The argument vector of "docker.exe run": head, root mount, working folder,
// extra options, added mounts, image, tool arguments, in that order.
#include <string>
#include <string_view>
#include <vector>

#include "launcher/config.h"

namespace tarq {

inline constexpr std::string_view workspaceFolder = "/workspace";

// The value that follows "--mount": one RFC 4180 record of
// type=bind, source=..., target=... and, for read-only mounts, readonly.
std::string mountValue(std::string_view source, std::string_view target, bool readOnly);

// Head, root mount (Root exactly as configured), working folder and ExtraArgs.
std::vector<std::string> startDockerVector(const config& settings);

// Appends "--mount" and the read-only mount value of an added folder.
void appendAddedMount(std::vector<std::string>& vector, std::string_view host, std::string_view container);

// Appends the image and then the translated tool arguments.
void finishDockerVector(std::vector<std::string>& vector, const config& settings,
                        std::vector<std::string>&& toolArguments);

}  // namespace tarq
