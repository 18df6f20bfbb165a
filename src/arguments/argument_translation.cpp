#include "arguments/argument_translation.h"

#include "paths/windows_path.h"

namespace tarq {
namespace {

// The container path of a path already cleaned and prepared for comparison;
// host is prepared into the storage of preparedHost.
prefixReplacement replacePreparedPrefix(const preparedPath& target, std::string_view host, std::string_view container,
                                        preparedPath& preparedHost) {
  preparePath(host, preparedHost);
  const relativePathResult relative = relativePath(preparedHost, target);
  if (!relative.ok) return {};
  const std::string_view inside = relative.path;
  if (inside == ".." || inside.starts_with("..\\")) return {};
  std::string translated(container);
  if (inside == ".") return {std::move(translated), true};
  translated.push_back('/');
  for (char c : inside) translated.push_back(c == '\\' ? '/' : c);
  return {std::move(translated), true};
}

// A path that names a folder by its form alone: it ends in a separator, is
// a bare root (D:\, \\server\share), or ends in "." or "..". Mounting its
// parent and appending its final element would name some other place, so
// the folder itself is mounted instead.
bool namesFolderItself(std::string_view path) {
  if (!path.empty() && isPathSeparator(path.back())) return true;
  const std::string last = finalElement(path);
  return last == "\\" || last == "." || last == "..";
}

bool namesPlace(std::string_view folder, std::string_view name, std::string_view cleaned) {
  std::string joined(folder);
  joined.push_back('\\');
  joined.append(name);
  return cleanPath(joined) == cleaned;
}

argumentTranslation addMapping(std::string_view prefix, std::string_view path, std::int64_t number) {
  pathMapping added;
  added.container = std::string(addedMountFolder) + std::to_string(number);
  std::string translated(prefix);
  translated.append(added.container);
  const std::string cleaned = cleanPath(path);
  if (namesFolderItself(path)) {
    added.host = cleaned;
    return {std::move(translated), std::move(added)};
  }
  added.host = parentFolder(path);
  std::string name = finalElement(path);
  // The parent folder cleans what follows the volume name as a path of its
  // own, so in C:\\srv\sh\..\f or C:\:\..\f it reads a second volume
  // name and loses the "..". Then the cleaned path is split at its last
  // backslash instead, which keeps the place the argument names.
  if (!namesPlace(added.host, name, cleaned)) {
    const std::size_t volume = volumeNameLength(path);
    const std::size_t last = cleaned.rfind('\\');
    added.host = cleaned.substr(0, last == volume ? last + 1 : last);
    name = cleaned.substr(last + 1);
  }
  translated.push_back('/');
  translated.append(name);
  return {std::move(translated), std::move(added)};
}

}  // namespace

std::vector<pathMapping> makeMappingList(std::string_view root) {
  return {pathMapping{cleanPath(root), std::string(workspaceFolder)}};
}

prefixReplacement replaceWindowsPrefix(std::string_view path, std::string_view host, std::string_view container) {
  preparedPath target, preparedHost;
  preparePath(cleanPath(path), target);
  return replacePreparedPrefix(target, host, container, preparedHost);
}

argumentTranslation translateArgument(std::string_view argument, const std::vector<pathMapping>& mappings,
                                      std::int64_t number, const argumentRules& rules) {
  const std::size_t prefixLength = optionPrefixLength(argument, rules.pathOptions);
  const std::string_view prefix = argument.substr(0, prefixLength);
  const std::optional<std::string> place =
      placeFromCurrentFolder(argument.substr(prefixLength), prefixLength > 0, rules);
  const std::string_view path = place ? std::string_view(*place) : argument.substr(prefixLength);
  // The path is cleaned and prepared once for the whole list.
  preparedPath target, preparedHost;
  preparePath(cleanPath(path), target);
  for (const pathMapping& mapping : mappings) {
    prefixReplacement found = replacePreparedPrefix(target, mapping.host, mapping.container, preparedHost);
    if (found.matched) return {std::string(prefix).append(found.translated), std::nullopt};
  }
  if (!isAbsolutePath(path)) return {std::string(argument), std::nullopt};
  return addMapping(prefix, path, number);
}

std::vector<std::string> translateArguments(const std::vector<std::string>& arguments,
                                            std::vector<pathMapping>& mappings, const argumentRules& rules) {
  std::vector<std::string> toolArguments;
  toolArguments.reserve(arguments.size());
  for (const std::string& argument : arguments) {
    argumentTranslation result =
        translateArgument(argument, mappings, static_cast<std::int64_t>(mappings.size()), rules);
    if (result.added) mappings.push_back(std::move(*result.added));
    toolArguments.push_back(std::move(result.translated));
  }
  return toolArguments;
}

toolWorkingFolder containerWorkingFolder(const argumentRules& rules, const std::vector<pathMapping>& mappings) {
  if (rules.fromCurrentFolder && isAbsolutePath(rules.currentFolder)) {
    const pathMapping& root = mappings.front();
    prefixReplacement inRoot = replaceWindowsPrefix(rules.currentFolder, root.host, root.container);
    if (inRoot.matched) return {std::move(inRoot.translated), true};
  }
  return {std::string(workspaceFolder), false};
}

}  // namespace tarq
