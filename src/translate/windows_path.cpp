#include "translate/windows_path.h"

#include "text/case_fold.h"

namespace tarq {
namespace {

constexpr std::size_t npos = std::string_view::npos;

bool isSeparator(char c) { return c == '\\' || c == '/'; }

char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }

// A device prefix such as "\\?" matches when its separators meet separators,
// its other characters meet the same ASCII letters in any case, and the path
// ends right after it or goes on with a separator.
bool hasDevicePrefix(std::string_view path, std::string_view prefix) {
  if (path.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    const bool matches = prefix[i] == '\\' ? isSeparator(path[i]) : asciiLower(path[i]) == asciiLower(prefix[i]);
    if (!matches) return false;
  }
  return path.size() == prefix.size() || isSeparator(path[prefix.size()]);
}

std::size_t findSeparator(std::string_view path, std::size_t from) {
  for (std::size_t i = from; i < path.size(); ++i) {
    if (isSeparator(path[i])) return i;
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

void appendWithBackslashes(std::string& out, std::string_view text) {
  for (char c : text) out.push_back(c == '/' ? '\\' : c);
}

bool beginsWithTwoSeparators(std::string_view path) {
  return path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1]);
}

// The cleaned form of the part of a path behind its volume name, written
// left to right. differed records whether any byte written disagreed with
// the byte of the input at the same position.
struct cleanWriter {
  std::string_view input;
  std::string out;
  bool differed = false;

  void put(char c) {
    const std::size_t at = out.size();
    if (at >= input.size() || input[at] != c) differed = true;
    out.push_back(c);
  }
  void putText(std::string_view text) {
    for (char c : text) put(c);
  }
};

bool isDotElement(std::string_view element) { return element == "."; }
bool isDotDotElement(std::string_view element) { return element == ".."; }

std::string cleanRest(std::string_view rest, bool& differed) {
  cleanWriter writer{rest, {}, false};
  writer.out.reserve(rest.size());
  const bool rooted = !rest.empty() && isSeparator(rest[0]);
  if (rooted) writer.put('\\');
  // Everything up to here is the root or leading ".." elements: a ".." may
  // not remove it.
  std::size_t keep = writer.out.size();
  std::size_t pos = 0;
  while (pos < rest.size()) {
    std::size_t end = findSeparator(rest, pos);
    if (end == npos) end = rest.size();
    const std::string_view element = rest.substr(pos, end - pos);
    pos = end + 1;
    if (element.empty() || isDotElement(element)) continue;
    if (isDotDotElement(element)) {
      if (writer.out.size() > keep) {
        std::size_t cut = writer.out.size() - 1;
        while (cut > keep && writer.out[cut] != '\\') --cut;
        writer.out.resize(cut);
      } else if (!rooted) {
        if (!writer.out.empty()) writer.put('\\');
        writer.putText("..");
        keep = writer.out.size();
      }
      continue;
    }
    if (writer.out.size() > (rooted ? 1u : 0u)) writer.put('\\');
    writer.putText(element);
  }
  differed = writer.differed;
  return std::move(writer.out);
}

// A cleaned relative result must not read as something else: a first
// element holding ":" would be a drive, and \?? a device path.
std::string_view protectionFor(std::string_view rest) {
  if (rest.substr(0, rest.find('\\')).find(':') != npos) return ".\\";
  if (rest.substr(0, 3) == "\\??") return "\\.";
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

std::size_t volumeNameLength(std::string_view path) {
  if (path.size() >= 2 && path[1] == ':') return 2;
  if (path.empty() || !isSeparator(path[0])) return 0;
  if (hasDevicePrefix(path, "\\\\.\\UNC")) return lengthBeforeSeparator(path, 8, 2);
  if (hasDevicePrefix(path, "\\\\.") || hasDevicePrefix(path, "\\\\?") || hasDevicePrefix(path, "\\??")) {
    if (path.size() == 3) return 3;
    return lengthBeforeSeparator(path, 4, 1);
  }
  if (path.size() >= 2 && isSeparator(path[1])) return lengthBeforeSeparator(path, 2, 2);
  return 0;
}

std::string volumeName(std::string_view path) {
  std::string out;
  appendWithBackslashes(out, path.substr(0, volumeNameLength(path)));
  return out;
}

bool isAbsolutePath(std::string_view path) {
  const std::size_t volume = volumeNameLength(path);
  if (volume == 0) return false;
  return beginsWithTwoSeparators(path) || (volume < path.size() && isSeparator(path[volume]));
}

std::string cleanPath(std::string_view path) {
  const std::size_t volume = volumeNameLength(path);
  const std::string_view rest = path.substr(volume);
  std::string out;
  if (rest.empty()) {
    appendWithBackslashes(out, path);
    if (!(volume > 1 && beginsWithTwoSeparators(path))) out.push_back('.');
    return out;
  }
  bool differed = false;
  std::string cleanedRest = cleanRest(rest, differed);
  if (cleanedRest.empty()) cleanedRest.push_back('.');
  if (volume == 0 && differed) out.append(protectionFor(cleanedRest));
  appendWithBackslashes(out, path.substr(0, volume));
  out.append(cleanedRest);
  return out;
}

relativePathResult relativePath(std::string_view base, std::string_view target) {
  const std::string baseCleaned = cleanPath(base);
  const std::string targetCleaned = cleanPath(target);
  if (equalFold(baseCleaned, targetCleaned)) return {".", true};

  const std::size_t baseVolume = volumeNameLength(base);
  const std::size_t targetVolume = volumeNameLength(target);
  std::string baseRest = baseCleaned.substr(baseVolume);
  const std::string targetRest = targetCleaned.substr(targetVolume);
  if (baseRest == ".") {
    baseRest.clear();
  } else if (baseRest.empty() && baseVolume > 2) {
    baseRest.push_back('\\');  // a share or device root stands for its root folder
  }

  const bool baseRooted = !baseRest.empty() && baseRest[0] == '\\';
  const bool targetRooted = !targetRest.empty() && targetRest[0] == '\\';
  if (baseRooted != targetRooted) return {};
  if (!equalFold(std::string_view(baseCleaned).substr(0, baseVolume),
                 std::string_view(targetCleaned).substr(0, targetVolume))) {
    return {};
  }
  return relativeRests(baseRest, targetRest);
}

std::string parentFolder(std::string_view path) {
  const std::size_t volume = volumeNameLength(path);
  std::size_t keep = path.size();
  while (keep > volume && !isSeparator(path[keep - 1])) --keep;
  const std::string folder = cleanPath(path.substr(volume, keep - volume));
  std::string out;
  appendWithBackslashes(out, path.substr(0, volume));
  if (folder == "." && volume > 2) return out;
  out.append(folder);
  return out;
}

std::string finalElement(std::string_view path) {
  if (path.empty()) return ".";
  while (!path.empty() && isSeparator(path.back())) path.remove_suffix(1);
  path.remove_prefix(volumeNameLength(path));
  std::size_t start = path.size();
  while (start > 0 && !isSeparator(path[start - 1])) --start;
  const std::string_view element = path.substr(start);
  if (element.empty()) return "\\";
  return std::string(element);
}

}  // namespace tarq
