#include "paths/container_path.h"

#include "paths/windows_path.h"

namespace tarq {

namespace {

// True when rest ("" or "/" and elements) has no empty, "." or ".." element
// and no trailing separator, so cleaning would leave it as it is.
bool restIsPlain(std::string_view rest) {
  std::size_t i = 0;
  while (i < rest.size()) {
    ++i;  // the separator
    const std::size_t start = i;
    while (i < rest.size() && !isPathSeparator(rest[i])) ++i;
    const std::string_view element = rest.substr(start, i - start);
    if (element.empty() || element == "." || element == "..") return false;
  }
  return true;
}

// Appends rest with one separator between. Empty elements at the start of
// rest mean nothing, but behind a host that ends in a separator (a rooted
// root, a lone "\") they would read as the start of a share name.
void joinRest(std::string& hostPath, std::string_view rest) {
  std::size_t skip = 0;
  while (skip < rest.size() && isPathSeparator(rest[skip])) ++skip;
  if (skip == 0) return;  // rest is empty
  if (!hostPath.empty() && !isPathSeparator(hostPath.back())) hostPath.push_back('\\');
  appendWithBackslashes(hostPath, rest.substr(skip));
}

}  // namespace

containerPathRule prepareContainerPathRule(const std::vector<pathMapping>& mappings) {
  containerPathRule rule{&mappings, {}};
  for (const pathMapping& m : mappings) rule.hostIsClean.push_back(isAbsolutePath(m.host) && cleanPath(m.host) == m.host);
  return rule;
}

bool translateContainerPath(std::string_view text, const containerPathRule& rule, std::string& hostPath) {
  if (text.empty() || text[0] != '/') return false;  // every container path is absolute
  const std::vector<pathMapping>& mappings = *rule.mappings;
  for (std::size_t i = 0; i < mappings.size(); ++i) {
    const pathMapping& mapping = mappings[i];
    const std::string_view container = mapping.container;
    if (!text.starts_with(container)) continue;
    const std::string_view rest = text.substr(container.size());
    if (!rest.empty() && rest[0] != '/') continue;
    hostPath.assign(mapping.host);
    if (rule.hostIsClean[i] && restIsPlain(rest)) {
      if (!rest.empty() && hostPath.back() == '\\') hostPath.pop_back();
      appendWithBackslashes(hostPath, rest);
    } else {
      joinRest(hostPath, rest);
      hostPath = cleanPath(hostPath);
    }
    return true;
  }
  return false;
}

}  // namespace tarq
