/*
 * Puts full drive and share paths into the form that Win32 accepts beyond MAX_PATH, and returns
 * any other text unchanged.
 */
#include "system/program_file.h"

namespace tarq {

std::string extendedLengthPath(std::string_view path) {
  const auto isLetter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  if (path.size() >= 3 && isLetter(path[0]) && path[1] == ':' && path[2] == '\\') {
    return "\\\\?\\" + std::string(path);
  }
  // "\\?\", "\\.\" and "\??\" name devices or are in this form already.
  if (path.starts_with("\\\\") && path.size() > 2 && path[2] != '?' && path[2] != '.' && path[2] != '\\') {
    // The prefix replaces both leading backslashes: \\s\x gives \\?\UNC\s\x.
    return "\\\\?\\UNC\\" + std::string(path.substr(2));
  }
  return std::string(path);
}

}  // namespace tarq
