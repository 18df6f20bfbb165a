#pragma once
// The lexical Windows path rules that argument and output translation rely
// on. They work on text alone, never ask the file system, and give the same
// answers on every system the proxy is built or run on. Positions count
// bytes; every byte the rules test is ASCII, so a multi-byte UTF-8 character
// is never split. Both "\" and "/" are separators in every input.
#include <cstddef>
#include <string>
#include <string_view>

namespace tarq {

inline bool isPathSeparator(char c) { return c == '\\' || c == '/'; }

// The letters a drive may have: A to Z in either case.
inline bool isDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Length in bytes of the leading drive ("C:"), share ("\\server\share") or
// device ("\\?\C:", "\\.\UNC\srv\sh") part of path; 0 when it has none.
std::size_t volumeNameLength(std::string_view path);

// Appends text to out with every "/" turned into "\".
void appendWithBackslashes(std::string& out, std::string_view text);

// True for C:\x, \\server\share, \\.\COM1; false for C:x, C:, \x, x, "".
bool isAbsolutePath(std::string_view path);

// The shortest path that names the same place by text alone: backslashes,
// no empty or "." elements, ".." resolved, no trailing separator except on
// a root. Letter case and every other byte are kept.
std::string cleanPath(std::string_view path);

// A path as the relative path operation takes it: its cleaned form and the
// length of its volume name as written. Preparing a path once lets it be
// compared with many others without cleaning it again; out's storage is
// reused.
struct preparedPath {
  std::string cleaned;
  std::size_t volume = 0;
};
void preparePath(std::string_view path, preparedPath& out);

// The relative path of target with respect to base, compared without regard
// to case. ok is false when target cannot be reached from base by text
// alone (different volumes, one rooted and one not, base leading up by "..").
struct relativePathResult {
  std::string path;
  bool ok = false;
};
relativePathResult relativePath(const preparedPath& base, const preparedPath& target);

// The folder that holds the last element of path, cleaned ("C:\docs\a.md"
// gives C:\docs, "C:\" gives C:\, "README.md" gives ".").
std::string parentFolder(std::string_view path);

// The last element of path, trailing separators ignored; a single backslash
// for a bare root or volume.
std::string finalElement(std::string_view path);

}  // namespace tarq
