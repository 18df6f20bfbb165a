/*
 * Works out, from text alone, which paths to try for a program. The pieces of a search path from
 * searchPathEntries can each go through searchBasePath, and candidatePaths then expands the result
 * with the endings from extensionList. isAbsoluteMatch judges a path by its volume name. No state
 * is shared between the functions.
 */
#include "run/program_search.h"

#include "paths/windows_path.h"
#include "text/ascii.h"

namespace tarq {

std::vector<std::string> extensionList(std::optional<std::string_view> pathExt) {
  if (!pathExt || pathExt->empty()) return {".com", ".exe", ".bat", ".cmd"};
  std::vector<std::string> extensions;
  const std::string lower = asciiLowered(*pathExt);
  std::size_t pos = 0;
  while (pos <= lower.size()) {
    std::size_t end = lower.find(';', pos);
    if (end == std::string::npos) end = lower.size();
    std::string piece = lower.substr(pos, end - pos);
    pos = end + 1;
    // A value of only separators, such as ";;;", thus gives an empty list, not the defaults.
    if (piece.empty()) continue;
    if (piece.front() != '.') piece.insert(piece.begin(), '.');
    extensions.push_back(std::move(piece));
  }
  return extensions;
}

std::vector<std::string> searchPathEntries(std::string_view path) {
  std::vector<std::string> entries;
  std::string current;
  bool quoted = false;
  for (char c : path) {
    // An unclosed quote keeps every later ";" as part of the entry.
    if (c == '"') {
      quoted = !quoted;
    } else if (c == ';' && !quoted) {
      if (!current.empty()) entries.push_back(std::move(current));
      // A moved-from string has unspecified content, so it is emptied before reuse.
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  if (!current.empty()) entries.push_back(std::move(current));
  return entries;
}

std::string searchBasePath(std::string_view entry, std::string_view program) {
  std::string joined(entry);
  // After a colon no backslash is added: "C:" must give C:docker.exe, relative to that drive's
  // current folder, not C:\docker.exe.
  if (joined.empty() || (!isPathSeparator(joined.back()) && joined.back() != ':')) joined.push_back('\\');
  joined.append(program);
  // The shared cleaning keeps a relative entry relative: a\..\C:\Tools
  // becomes .\C:\Tools, which Windows too reads from the current folder.
  return cleanPath(joined);
}

std::vector<std::string> candidatePaths(std::string_view base, const std::vector<std::string>& extensions) {
  std::vector<std::string> candidates{std::string(base)};
  for (const std::string& extension : extensions) candidates.push_back(std::string(base).append(extension));
  return candidates;
}

bool isAbsoluteMatch(std::string_view path) {
  if (!isAbsolutePath(path)) return false;
  if (path.size() >= 2 && isPathSeparator(path[0]) && isPathSeparator(path[1])) return true;  // a share or device
  // Otherwise the volume is a drive ("C:") or a device path of one ("\??\C:").
  const std::string_view volume = path.substr(0, volumeNameLength(path));
  const bool drive = volume.size() == 2 || (volume.size() == 6 && volume.starts_with("\\??\\"));
  return drive && isDriveLetter(volume[volume.size() - 2]);
}

}  // namespace tarq
