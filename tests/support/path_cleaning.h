#pragma once
// The oracle's Windows path cleaning rule: the shortest path that names the
// same place by text alone, written apart from the program's path rules.
#include <cstddef>
#include <string>
#include <string_view>

namespace tarq::oracle {

// The length of the path's volume name: a drive, a share or a device.
std::size_t volumeLength(std::string_view path);

std::string cleanWindowsPath(std::string_view path);

}  // namespace tarq::oracle
