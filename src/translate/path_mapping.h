#pragma once
#include <string>

namespace tarq {

// One host folder and the container path at which it is mounted.
struct pathMapping {
  std::string host;       // Windows form, backslashes
  std::string container;  // forward slashes, no trailing slash
};

}  // namespace tarq
