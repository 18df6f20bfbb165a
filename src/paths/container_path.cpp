#include "paths/container_path.h"

#include "paths/windows_path.h"

namespace tarq {

namespace {

constexpr std::size_t noMapping = std::string_view::npos;

// The first mapping whose container path is the text or the start of it
// followed by "/".
std::size_t matchingMapping(std::string_view text, const std::vector<pathMapping>& mappings) {
  if (text.empty() || text[0] != '/') return noMapping;  // every container path is absolute
  for (std::size_t i = 0; i < mappings.size(); ++i) {
    const std::string_view container = mappings[i].container;
    if (text.starts_with(container) && (text.size() == container.size() || text[container.size()] == '/')) return i;
  }
  return noMapping;
}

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

// Whether ".." elements of rest lead above where it starts. Both separators
// count: the host form is read by Windows, where "\" separates too.
bool climbsAboveStart(std::string_view rest) {
  if (rest.find("..") == std::string_view::npos) return false;  // most paths have no ".." at all
  long depth = 0;
  std::size_t i = 0;
  while (i < rest.size()) {
    while (i < rest.size() && isPathSeparator(rest[i])) ++i;
    const std::size_t start = i;
    while (i < rest.size() && !isPathSeparator(rest[i])) ++i;
    const std::string_view element = rest.substr(start, i - start);
    if (element == "..") {
      if (--depth < 0) return true;
    } else if (!element.empty() && element != ".") {
      ++depth;
    }
  }
  return false;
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

// Behind a host that ends in a separator (a drive's root), the rest's first
// separator is that one.
std::string_view restBehind(std::string_view host, std::string_view rest) {
  return !rest.empty() && !host.empty() && isPathSeparator(host.back()) ? rest.substr(1) : rest;
}

bool keptInURI(unsigned char c) {
  const bool unreserved = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                          c == '-' || c == '.' || c == '_' || c == '~';
  return unreserved || std::string_view("!$&'()*+,;=:@").find(static_cast<char>(c)) != std::string_view::npos;
}

// The host folder as URI path text: "/" for "\", and every byte that a
// path segment cannot hold as it is percent-encoded (UTF-8 bytes each).
void appendURIPath(std::string& uri, std::string_view host) {
  static const char digits[] = "0123456789ABCDEF";
  for (const char c : host) {
    const auto b = static_cast<unsigned char>(c);
    if (isPathSeparator(c)) {
      uri.push_back('/');
    } else if (keptInURI(b)) {
      uri.push_back(c);
    } else {
      uri.append({'%', digits[b >> 4], digits[b & 15]});
    }
  }
}

// "///C:/..." for a folder on a drive, "//server/share/..." for a share;
// nothing else (a device path, a rooted path without a drive) has one.
bool appendFileURIHost(std::string& uri, std::string_view host) {
  const bool onDrive = host.size() >= 3 && isDriveLetter(host[0]) && host[1] == ':' && isPathSeparator(host[2]);
  const bool onShare = host.size() >= 3 && isPathSeparator(host[0]) && isPathSeparator(host[1]) &&
                       std::string_view("?./\\").find(host[2]) == std::string_view::npos;
  if (!onDrive && !onShare) return false;
  uri.append(onDrive ? "///" : "//");
  appendURIPath(uri, onDrive ? host : host.substr(2));
  return true;
}

}  // namespace

containerPathRule prepareContainerPathRule(const std::vector<pathMapping>& mappings) {
  containerPathRule rule{&mappings, {}};
  for (const pathMapping& m : mappings) rule.hostIsClean.push_back(isAbsolutePath(m.host) && cleanPath(m.host) == m.host);
  return rule;
}

bool translateContainerPath(std::string_view text, const containerPathRule& rule, std::string& hostPath) {
  const std::size_t i = matchingMapping(text, *rule.mappings);
  if (i == noMapping) return false;
  const pathMapping& mapping = (*rule.mappings)[i];
  const std::string_view rest = text.substr(mapping.container.size());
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

textHostForm translateContainerPathLiterally(std::string_view text, const containerPathRule& rule,
                                             std::string& hostPath) {
  const std::size_t i = matchingMapping(text, *rule.mappings);
  if (i == noMapping) return {};
  const pathMapping& mapping = (*rule.mappings)[i];
  const std::string_view rest = text.substr(mapping.container.size());
  if (climbsAboveStart(rest)) return {};
  const std::string_view behind = restBehind(mapping.host, rest);
  hostPath.assign(mapping.host);
  appendWithBackslashes(hostPath, behind);
  return {true, behind.size()};
}

textHostForm translateContainerPathToFileURI(std::string_view path, const containerPathRule& rule, std::string& uri) {
  const std::size_t i = matchingMapping(path, *rule.mappings);
  if (i == noMapping) return {};
  const pathMapping& mapping = (*rule.mappings)[i];
  const std::string_view rest = path.substr(mapping.container.size());
  uri.clear();
  if (climbsAboveStart(rest) || !appendFileURIHost(uri, mapping.host)) return {};
  const std::string_view behind = restBehind(mapping.host, rest);
  uri.append(behind);
  return {true, behind.size()};
}

}  // namespace tarq
