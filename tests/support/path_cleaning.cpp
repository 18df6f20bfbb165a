// The oracle's volume name and cleaning rule, step by step as the rules
// state them.
#include "path_cleaning.h"

#include <algorithm>
#include <vector>

namespace tarq::oracle {

namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

char lowerASCII(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether the path begins with the device prefix and then ends or goes on
// with a separator. A backslash of the prefix meets either separator;
// letters meet their other case.
bool beginsWithDevice(std::string_view path, std::string_view prefix) {
  if (path.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    const bool same = prefix[i] == '\\' ? isSeparator(path[i]) : lowerASCII(path[i]) == lowerASCII(prefix[i]);
    if (!same) return false;
  }
  return path.size() == prefix.size() || isSeparator(path[prefix.size()]);
}

// The position of the count-th separator at or after from; the path's size
// when there are fewer.
std::size_t separatorAfter(std::string_view path, std::size_t from, int count) {
  for (std::size_t i = from; i < path.size(); ++i) {
    if (isSeparator(path[i]) && --count == 0) return i;
  }
  return path.size();
}

}  // namespace

std::size_t volumeLength(std::string_view path) {
  if (path.size() >= 2 && path[1] == ':') return 2;
  if (path.empty() || !isSeparator(path[0])) return 0;
  if (beginsWithDevice(path, "\\\\.\\UNC")) return separatorAfter(path, 8, 2);
  for (std::string_view device : {"\\\\.", "\\\\?", "\\??"}) {
    if (beginsWithDevice(path, device)) return path.size() == 3 ? 3 : separatorAfter(path, 4, 1);
  }
  if (path.size() >= 2 && isSeparator(path[1])) return separatorAfter(path, 2, 2);
  return 0;
}

std::string cleanWindowsPath(std::string_view path) {
  const std::size_t volumeSize = volumeLength(path);
  std::string volume(path.substr(0, volumeSize));
  std::replace(volume.begin(), volume.end(), '/', '\\');
  const std::string_view rest = path.substr(volumeSize);
  if (rest.empty()) {
    // A share or a device names itself; a drive, "\??" alone and the empty
    // text get "." (a "." behind a device such as \??\C: would join its
    // name).
    const bool share = volumeSize > 1 && isSeparator(path[0]) && isSeparator(path[1]);
    return share || volumeSize > 3 ? volume : volume + ".";
  }

  // The rest is written from left to right, noting whether the text
  // changes: a byte written that differs from the byte at its place in the
  // rest, or an element taken back by "..".
  std::string written;
  bool changed = false;
  auto put = [&](std::string_view bytes) {
    for (char b : bytes) {
      if (written.size() >= rest.size() || rest[written.size()] != b) changed = true;
      written.push_back(b);
    }
  };
  const bool rooted = isSeparator(rest[0]);
  if (rooted) put("\\");
  const std::size_t rootSize = written.size();
  std::vector<std::size_t> removable;  // where each element that ".." may take back begins, its backslash included
  auto putElement = [&](std::string_view element) {
    if (written.size() > rootSize) put("\\");
    put(element);
  };
  for (std::size_t start = 0; start <= rest.size();) {
    std::size_t end = start;
    while (end < rest.size() && !isSeparator(rest[end])) ++end;
    const std::string_view element = rest.substr(start, end - start);
    start = end + 1;
    if (element.empty() || element == ".") continue;
    if (element == "..") {
      if (!removable.empty()) {
        written.resize(removable.back());
        removable.pop_back();
        changed = true;
      } else if (!rooted) {
        putElement("..");
      }
      continue;
    }
    removable.push_back(written.size());
    putElement(element);
  }
  if (written.empty()) put(".");

  // A relative result that cleaning changed must not read as having a
  // volume: a first element holding ":" (a drive), a rooted result with ":"
  // second (the drive "\:"), or "\??" (a device).
  if (volumeSize == 0 && changed) {
    if (written.substr(0, written.find('\\')).find(':') != std::string::npos) {
      written.insert(0, ".\\");
    } else if (written.starts_with("\\??") || written.starts_with("\\:")) {
      written.insert(0, "\\.");
    }
  }
  return volume + written;
}

}  // namespace tarq::oracle
