#include "system/file_system.h"

#include "text/utf16.h"

namespace tarq {
namespace {

// The longest path, in UTF-16 units and with its terminating NUL, that the
// system takes without the "\\?\" form.
constexpr std::size_t maxPath = 260;

bool isDrivePath(std::string_view path) {
  return path.size() >= 3 && path[1] == ':' && path[2] == '\\';
}

bool isSharePath(std::string_view path) {
  return path.size() >= 3 && path[0] == '\\' && path[1] == '\\' && path[2] != '?' && path[2] != '.';
}

}  // namespace

std::string extendedLengthPath(std::string_view path) {
  if (utf8ToUtf16(path).size() < maxPath) return std::string(path);
  if (isDrivePath(path)) return "\\\\?\\" + std::string(path);
  if (isSharePath(path)) return "\\\\?\\UNC" + std::string(path.substr(1));
  return std::string(path);
}

}  // namespace tarq
