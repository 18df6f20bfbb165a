/*
 * Works out where a program may be found, using text operations alone and never touching the disk.
 * searchPathEntries splits a search path into folders, searchBasePath joins a folder with the
 * program name and cleans the result, and candidatePaths adds the endings from extensionList.
 * isAbsoluteMatch tells whether a path is independent of the current folder and drive.
 */
#include "launcher/program_search.h"

namespace tarq {
namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

bool isDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// C:\x passes, but C:x does not, since it depends on the current folder of drive C.
bool startsWithDrivePath(std::string_view path) {
  return path.size() >= 3 && isDriveLetter(path[0]) && path[1] == ':' && isSeparator(path[2]);
}

// "C:" or the "\\server\share" of a share path; the rest is cleaned apart.
std::size_t volumeLength(std::string_view path) {
  if (path.size() >= 2 && isDriveLetter(path[0]) && path[1] == ':') return 2;
  if (path.size() < 3 || !isSeparator(path[0]) || !isSeparator(path[1]) || isSeparator(path[2])) return 0;
  // For \\server\share\bin the first search stops at 8, after the server, and the second at 14,
  // after the share, so the volume is the first 14 characters.
  std::size_t end = path.find_first_of("\\/", 2);
  if (end == std::string_view::npos) return path.size();
  end = path.find_first_of("\\/", end + 1);
  return end == std::string_view::npos ? path.size() : end;
}

// The elements are views into rest, so its text must outlive them. Relative a\..\..\b gives .. and
// b; rooted, it gives b alone, as nothing lies above the root.
std::vector<std::string_view> cleanElements(std::string_view rest, bool rooted) {
  std::vector<std::string_view> elements;
  std::size_t pos = 0;
  while (pos < rest.size()) {
    std::size_t end = rest.find('\\', pos);
    if (end == std::string_view::npos) end = rest.size();
    const std::string_view element = rest.substr(pos, end - pos);
    pos = end + 1;
    if (element.empty() || element == ".") continue;
    if (element == "..") {
      // A ".." that was kept must not be removed by the next one, or ..\.. would cancel itself
      // out.
      if (!elements.empty() && elements.back() != "..") {
        elements.pop_back();
      } else if (!rooted) {
        elements.push_back(element);  // nothing left to remove in a relative path
      }
      continue;
    }
    elements.push_back(element);
  }
  return elements;
}

std::string cleanPath(std::string path) {
  // Must come first, because cleanElements splits at backslashes only.
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  const std::size_t volume = volumeLength(path);
  const std::string_view rest = std::string_view(path).substr(volume);
  const bool rooted = !rest.empty() && rest.front() == '\\';
  std::string cleaned = path.substr(0, volume);
  if (rooted) cleaned.push_back('\\');
  bool first = true;
  for (std::string_view element : cleanElements(rest, rooted)) {
    if (!first) cleaned.push_back('\\');
    cleaned.append(element);
    first = false;
  }
  // A relative path can cancel out entirely, as a\.. does; "." still names that folder.
  if (cleaned.empty()) cleaned.push_back('.');
  return cleaned;
}

std::string asciiLower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

}  // namespace

std::vector<std::string> extensionList(std::optional<std::string_view> pathExt) {
  if (!pathExt || pathExt->empty()) return {".com", ".exe", ".bat", ".cmd"};
  std::vector<std::string> extensions;
  const std::string lower = asciiLower(*pathExt);
  std::size_t pos = 0;
  // Empty pieces are dropped and a missing dot is added, so ".EXE;;py" gives .exe and .py. A list
  // of semicolons alone gives no extensions, not the defaults.
  while (pos <= lower.size()) {
    std::size_t end = lower.find(';', pos);
    if (end == std::string::npos) end = lower.size();
    std::string piece = lower.substr(pos, end - pos);
    pos = end + 1;
    if (piece.empty()) continue;
    if (piece.front() != '.') piece.insert(piece.begin(), '.');
    extensions.push_back(std::move(piece));
  }
  return extensions;
}

// Quotes are removed, and a semicolon between them does not split: "C:\a;b";D:\c gives C:\a;b and
// D:\c. An unclosed quote makes the rest one entry.
std::vector<std::string> searchPathEntries(std::string_view path) {
  std::vector<std::string> entries;
  std::string current;
  bool quoted = false;
  for (char c : path) {
    if (c == '"') {
      quoted = !quoted;
    } else if (c == ';' && !quoted) {
      if (!current.empty()) entries.push_back(std::move(current));
      // A moved-from string has no guaranteed content, so it is emptied before reuse.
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
  // The emptiness test must precede back(). No backslash is added after a colon, because that
  // would turn the drive-relative C: into the root C:\.
  if (joined.empty() || (!isSeparator(joined.back()) && joined.back() != ':')) joined.push_back('\\');
  joined.append(program);
  return cleanPath(std::move(joined));
}

// The name as given comes first, then one candidate per extension in list order: docker.exe,
// docker.exe.com and so on.
std::vector<std::string> candidatePaths(std::string_view base, const std::vector<std::string>& extensions) {
  std::vector<std::string> candidates{std::string(base)};
  for (const std::string& extension : extensions) candidates.push_back(std::string(base).append(extension));
  return candidates;
}

bool isAbsoluteMatch(std::string_view path) {
  if (startsWithDrivePath(path)) return true;
  if (path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1])) return true;
  return path.size() >= 4 && path[0] == '\\' && path[1] == '?' && path[2] == '?' && path[3] == '\\' &&
         startsWithDrivePath(path.substr(4));
}

}  // namespace tarq
