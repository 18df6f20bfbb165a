#pragma once
#include <string>
#include <string_view>

namespace tarq {

// Where the root folder is mounted, and so the tool's working folder.
inline constexpr std::string_view workspaceFolder = "/workspace";
// Added folders are mounted at this path followed by their number.
inline constexpr std::string_view addedMountFolder = "/tarq-host/";

// One host folder and the container path at which it is mounted.
struct pathMapping {
  std::string host;       // Windows form, backslashes
  std::string container;  // forward slashes, no trailing slash
};

}  // namespace tarq
