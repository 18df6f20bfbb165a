#pragma once
// Turns the proxy's command-line arguments into the tool's: host paths
// become container paths, and an absolute path outside every mounted folder
// gets a read-only mount of its own.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "arguments/argument_rules.h"
#include "paths/path_mapping.h"

namespace tarq {

// The mapping list of one run with the root mapping alone: Root cleaned,
// mounted at /workspace.
std::vector<pathMapping> makeMappingList(std::string_view root);

struct prefixReplacement {
  std::string translated;  // empty when not matched
  bool matched = false;
};

// The container path of path when, once cleaned, it is host itself or lies
// inside it (compared without regard to case; the part behind host keeps
// the path's own letters).
prefixReplacement replaceWindowsPrefix(std::string_view path, std::string_view host, std::string_view container);

struct argumentTranslation {
  std::string translated;
  std::optional<pathMapping> added;  // the caller appends it to the list
};

// Translates one argument against the mapping list. number is the position
// the new mapping would take in the list; it names its container folder.
// The value behind an option prefix of the rules is translated like a
// path, and a relative path that the rules place from the current folder is
// translated as the place it names.
argumentTranslation translateArgument(std::string_view argument, const std::vector<pathMapping>& mappings,
                                      std::int64_t number, const argumentRules& rules = {});

// The argument loop: translates every argument in order and appends each
// new mapping to mappings at once, so that later arguments and the output
// see it; the mappings after the root one are the folders to mount
// read-only, in the order they were added. Returns the tool arguments, one
// per argument.
std::vector<std::string> translateArguments(const std::vector<std::string>& arguments,
                                            std::vector<pathMapping>& mappings, const argumentRules& rules = {});

// The tool's working folder: the container path of the current folder when
// the rules follow it and it lies inside the root (the first mapping), as an
// argument naming that folder would translate; /workspace otherwise, so that
// a folder outside the root is never mounted only because the proxy was
// started there.
struct toolWorkingFolder {
  std::string container;
  bool current = false;  // the current folder; else the root
};
toolWorkingFolder containerWorkingFolder(const argumentRules& rules, const std::vector<pathMapping>& mappings);

}  // namespace tarq
