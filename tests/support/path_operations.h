#pragma once
// The Windows path operations in the forms the tables of cases state them:
// the volume name as text, and the relative path of two texts.
#include <algorithm>
#include <string>
#include <string_view>

#include "paths/windows_path.h"

namespace tarq {

inline std::string volumeNameOf(std::string_view path) {
  std::string volume(path.substr(0, volumeNameLength(path)));
  std::replace(volume.begin(), volume.end(), '/', '\\');
  return volume;
}

inline relativePathResult relativePathOf(std::string_view base, std::string_view target) {
  preparedPath preparedBase, preparedTarget;
  preparePath(base, preparedBase);
  preparePath(target, preparedTarget);
  return relativePath(preparedBase, preparedTarget);
}

}  // namespace tarq
