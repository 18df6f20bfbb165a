#include "paths/windows_path.h"

#include <algorithm>

#include "text/ascii.h"
#include "text/case_fold.h"

namespace tarq {
namespace {

constexpr std::size_t npos = std::string_view::npos;

// A device prefix such as "\\?" matches when its separators meet separators,
// its other characters meet the same ASCII letters in any case, and the path
// ends right after it or goes on with a separator.
bool hasDevicePrefix(std::string_view path, std::string_view prefix) {
  if (path.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    const bool matches = prefix[i] == '\\' ? isPathSeparator(path[i]) : asciiLower(path[i]) == asciiLower(prefix[i]);
    if (!matches) return false;
  }
  return path.size() == prefix.size() || isPathSeparator(path[prefix.size()]);
}

std::size_t findSeparator(std::string_view path, std::size_t from) {
  for (std::size_t i = from; i < path.size(); ++i) {
    if (isPathSeparator(path[i])) return i;
  }
  return npos;
}

// Length up to the count-th separator found from position from on, or the
// whole path when fewer follow.
std::size_t lengthBeforeSeparator(std::string_view path, std::size_t from, int count) {
  std::size_t at = from;
  for (int found = 0; found < count; ++found) {
    const std::size_t sep = findSeparator(path, at);
    if (sep == npos) return path.size();
    if (found + 1 == count) return sep;
    at = sep + 1;
  }
  return path.size();
}

bool beginsWithTwoSeparators(std::string_view path) {
  return path.size() >= 2 && isPathSeparator(path[0]) && isPathSeparator(path[1]);
}

// Writes the cleaned form of the part of a path behind its volume name to
// the end of out, left to right. differed records whether any byte written
// disagreed with the byte of the input at the same position.
struct cleanWriter {
  std::string_view input;
  std::string& out;
  std::size_t origin;  // where the cleaned rest begins in out
  bool differed = false;

  std::size_t written() const { return out.size() - origin; }
  void put(char c) {
    const std::size_t at = written();
    if (at >= input.size() || input[at] != c) differed = true;
    out.push_back(c);
  }
  void putText(std::string_view text) {
    for (char c : text) put(c);
  }
  // Removes the last element written and the backslash in front of it, but
  // nothing of the first keep bytes. What is written after it may match the
  // input byte for byte again (\??a\..\?? gives \??), yet the text has
  // changed, so it counts as a difference.
  void dropLastElement(std::size_t keep) {
    std::size_t cut = written() - 1;
    while (cut > keep && out[origin + cut] != '\\') --cut;
    out.resize(origin + cut);
    differed = true;
  }
};

bool isDotElement(std::string_view element) { return element == "."; }
bool isDotDotElement(std::string_view element) { return element == ".."; }

// Returns whether a written byte differed from the input.
bool cleanRestInto(std::string_view rest, std::string& out) {
  cleanWriter writer{rest, out, out.size()};
  const bool rooted = !rest.empty() && isPathSeparator(rest[0]);
  if (rooted) writer.put('\\');
  std::size_t keep = writer.written();  // the root, then any leading ".." elements
  std::size_t pos = 0;
  while (pos < rest.size()) {
    std::size_t end = findSeparator(rest, pos);
    if (end == npos) end = rest.size();
    const std::string_view element = rest.substr(pos, end - pos);
    pos = end + 1;
    if (element.empty() || isDotElement(element)) continue;
    if (isDotDotElement(element)) {
      if (writer.written() > keep) {
        writer.dropLastElement(keep);
      } else if (!rooted) {
        if (writer.written() > 0) writer.put('\\');
        writer.putText("..");
        keep = writer.written();
      }
      continue;
    }
    if (writer.written() > (rooted ? 1u : 0u)) writer.put('\\');
    writer.putText(element);
  }
  if (writer.written() == 0) out.push_back('.');
  return writer.differed;
}

// A cleaned result without a volume name must not read as one: a first
// element holding ":" would be a drive, and so would a rooted result whose
// second byte is ":" (the drive \:); \?? would be a device path.
std::string_view protectionFor(std::string_view rest) {
  if (rest.substr(0, rest.find('\\')).find(':') != npos) return ".\\";
  if (rest.substr(0, 3) == "\\??" || rest.substr(0, 2) == "\\:") return "\\.";
  return {};
}

std::string_view elementAt(std::string_view rest, std::size_t from) {
  const std::size_t end = rest.find('\\', from);
  return rest.substr(from, end == npos ? npos : end - from);
}

// Walks two cleaned rests (backslashes only) element by element while they
// agree, then climbs out of what is left of the base and into the target.
relativePathResult relativeRests(std::string_view base, std::string_view target) {
  std::size_t b = 0, t = 0;
  for (;;) {
    const std::string_view baseElement = elementAt(base, b);
    const std::string_view targetElement = elementAt(target, t);
    if (!equalFold(baseElement, targetElement)) {
      if (isDotDotElement(baseElement)) return {};
      break;
    }
    const std::size_t baseNext = b + baseElement.size();
    const std::size_t targetNext = t + targetElement.size();
    // Both used up together: the target is the base folder itself.
    if (baseNext == base.size() && targetNext == target.size()) return {".", true};
    b = baseNext < base.size() ? baseNext + 1 : baseNext;
    t = targetNext < target.size() ? targetNext + 1 : targetNext;
  }
  if (b == base.size()) return {std::string(target.substr(t)), true};
  std::string out = "..";
  for (std::size_t i = b; i < base.size(); ++i) {
    if (base[i] == '\\') out.append("\\..");
  }
  if (t < target.size()) {
    out.push_back('\\');
    out.append(target.substr(t));
  }
  return {out, true};
}

}  // namespace

void appendWithBackslashes(std::string& out, std::string_view text) {
  const std::size_t start = out.size();
  out.resize(start + text.size());
  // One pass that copies and turns, which the compiler can vectorize.
  char* to = out.data() + start;
  for (const char c : text) *to++ = c == '/' ? '\\' : c;
}

std::size_t volumeNameLength(std::string_view path) {
  if (path.size() >= 2 && path[1] == ':') return 2;
  if (path.empty() || !isPathSeparator(path[0])) return 0;
  if (hasDevicePrefix(path, "\\\\.\\UNC")) return lengthBeforeSeparator(path, 8, 2);
  if (hasDevicePrefix(path, "\\\\.") || hasDevicePrefix(path, "\\\\?") || hasDevicePrefix(path, "\\??")) {
    if (path.size() == 3) return 3;
    return lengthBeforeSeparator(path, 4, 1);
  }
  if (path.size() >= 2 && isPathSeparator(path[1])) return lengthBeforeSeparator(path, 2, 2);
  return 0;
}

bool isAbsolutePath(std::string_view path) {
  const std::size_t volume = volumeNameLength(path);
  if (volume == 0) return false;
  return beginsWithTwoSeparators(path) || (volume < path.size() && isPathSeparator(path[volume]));
}

namespace {

// cleanPath into out, reusing its storage.
void cleanPathInto(std::string_view path, std::string& out) {
  out.clear();
  const std::size_t volume = volumeNameLength(path);
  const std::string_view rest = path.substr(volume);
  if (rest.empty()) {
    // A share or device names itself. A "." behind a \??\ device would
    // join its last element and name another device, so only a drive, or
    // \?? alone, gets one.
    appendWithBackslashes(out, path);
    if (!(volume > 3 || (volume > 1 && beginsWithTwoSeparators(path)))) out.push_back('.');
    return;
  }
  appendWithBackslashes(out, path.substr(0, volume));
  const bool differed = cleanRestInto(rest, out);
  if (volume == 0 && differed) {
    const std::string_view protection = protectionFor(out);
    if (protection.empty()) return;
    std::string protectedPath;
    protectedPath.reserve(protection.size() + out.size());
    protectedPath.append(protection).append(out);
    out.swap(protectedPath);
  }
}

}  // namespace

std::string cleanPath(std::string_view path) {
  std::string out;
  out.reserve(path.size() + 2);
  cleanPathInto(path, out);
  return out;
}

void preparePath(std::string_view path, preparedPath& out) {
  cleanPathInto(path, out.cleaned);
  out.volume = volumeNameLength(path);
}

relativePathResult relativePath(const preparedPath& base, const preparedPath& target) {
  if (equalFold(base.cleaned, target.cleaned)) return {".", true};
  const std::string_view baseCleaned = base.cleaned, targetCleaned = target.cleaned;
  std::string_view baseRest = baseCleaned.substr(base.volume);
  const std::string_view targetRest = targetCleaned.substr(target.volume);
  if (baseRest == ".") {
    baseRest = {};
  } else if (baseRest.empty() && base.volume > 2) {
    baseRest = "\\";  // a share or device root stands for its root folder
  }
  const bool baseRooted = baseRest.starts_with('\\');
  const bool targetRooted = targetRest.starts_with('\\');
  if (baseRooted != targetRooted) return {};
  if (!equalFold(baseCleaned.substr(0, base.volume), targetCleaned.substr(0, target.volume))) return {};
  return relativeRests(baseRest, targetRest);
}

std::string parentFolder(std::string_view path) {
  const std::size_t volume = volumeNameLength(path);
  std::size_t keep = path.size();
  while (keep > volume && !isPathSeparator(path[keep - 1])) --keep;
  const std::string folder = cleanPath(path.substr(volume, keep - volume));
  std::string out;
  appendWithBackslashes(out, path.substr(0, volume));
  if (folder == "." && volume > 2) return out;
  out.append(folder);
  return out;
}

std::string finalElement(std::string_view path) {
  if (path.empty()) return ".";
  while (!path.empty() && isPathSeparator(path.back())) path.remove_suffix(1);
  path.remove_prefix(volumeNameLength(path));
  std::size_t start = path.size();
  while (start > 0 && !isPathSeparator(path[start - 1])) --start;
  const std::string_view element = path.substr(start);
  if (element.empty()) return "\\";
  return std::string(element);
}

}  // namespace tarq
