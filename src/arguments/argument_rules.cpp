#include "arguments/argument_rules.h"

#include "paths/windows_path.h"

namespace tarq {
namespace {

// No volume name and no leading separator: \d+ and \Windows keep the rules
// for text that is not a relative path.
bool isRelative(std::string_view path) {
  return volumeNameLength(path) == 0 && (path.empty() || !isPathSeparator(path.front()));
}

bool startsWithDotElement(std::string_view path) {
  return path == "." || path == ".." || path.starts_with(".\\") || path.starts_with("./") ||
         path.starts_with("..\\") || path.starts_with("../");
}

enum class relativeKind {
  notAPath,          // options, names without a backslash, anything not relative
  plainlyAPath,      // ".", "..", ".\x", "../x", and any value after an option prefix
  pathIfPlaceExists  // a backslash, as in sub\a.c, but also in a\nb
};

// The value after an option prefix is a path because the configuration says
// so, whether or not its folder exists yet: the tool then reports a missing
// folder in its own words. An empty value, and "-", which tools read as
// standard input or output, stay as they are.
bool isDeclaredPath(std::string_view path, bool afterPrefix) { return afterPrefix && !path.empty() && path != "-"; }

relativeKind relativeKindOf(std::string_view path, bool afterPrefix, const argumentRules& rules) {
  if (!rules.fromCurrentFolder || !isAbsolutePath(rules.currentFolder) || !isRelative(path)) {
    return relativeKind::notAPath;
  }
  if (isDeclaredPath(path, afterPrefix) || startsWithDotElement(path)) return relativeKind::plainlyAPath;
  if (path.find('\\') != std::string_view::npos) return relativeKind::pathIfPlaceExists;
  return relativeKind::notAPath;
}

std::string joinedPath(std::string_view folder, std::string_view relative) {
  std::string joined(folder);
  if (!isPathSeparator(joined.back())) joined.push_back('\\');
  joined.append(relative);
  return joined;
}

// The folder that holds the place, with a trailing backslash: the question
// is whether a folder of that name exists, not a file.
std::string holdingFolder(std::string_view joined) {
  std::string folder = parentFolder(joined);
  if (folder.back() != '\\') folder.push_back('\\');
  return folder;
}

}  // namespace

argumentRules argumentRulesFor(const config& settings) {
  argumentRules rules;
  rules.pathOptions = settings.PathOptions;
  rules.fromCurrentFolder = settings.WorkingFolder == workingFolderChoice::current;
  return rules;
}

std::size_t optionPrefixLength(std::string_view argument, const std::vector<std::string>& pathOptions) {
  std::size_t longest = argument.starts_with(configPrefix) ? configPrefix.size() : 0;
  for (const std::string& prefix : pathOptions) {
    if (prefix.size() > longest && argument.starts_with(prefix)) longest = prefix.size();
  }
  return longest;
}

std::vector<std::string> pathsToAsk(const std::vector<std::string>& arguments, const argumentRules& rules) {
  std::vector<std::string> paths;
  if (!rules.fromCurrentFolder) return paths;
  for (std::string_view argument : arguments) {
    const std::size_t prefixLength = optionPrefixLength(argument, rules.pathOptions);
    const std::string_view path = argument.substr(prefixLength);
    if (relativeKindOf(path, prefixLength > 0, rules) != relativeKind::pathIfPlaceExists) continue;
    const std::string joined = joinedPath(rules.currentFolder, path);
    paths.push_back(cleanPath(joined));
    paths.push_back(holdingFolder(joined));
  }
  return paths;
}

std::optional<std::string> placeFromCurrentFolder(std::string_view path, bool afterPrefix, const argumentRules& rules) {
  const relativeKind kind = relativeKindOf(path, afterPrefix, rules);
  if (kind == relativeKind::notAPath) return std::nullopt;
  std::string joined = joinedPath(rules.currentFolder, path);
  if (kind == relativeKind::plainlyAPath || rules.existingPaths.contains(cleanPath(joined)) ||
      rules.existingPaths.contains(holdingFolder(joined))) {
    return joined;
  }
  return std::nullopt;
}

}  // namespace tarq
