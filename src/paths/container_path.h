#pragma once
// The host form of a container path: the one rule by which every output
// rule turns a path under a mount point back into the host path it stands
// for.
#include <string>
#include <string_view>
#include <vector>

#include "paths/path_mapping.h"

namespace tarq {

// The mapping list, prepared for the rule.
struct containerPathRule {
  const std::vector<pathMapping>* mappings = nullptr;
  std::vector<char> hostIsClean;  // per mapping: clean and absolute, so plain elements join as they are
};

// The mapping list must outlive the rule.
containerPathRule prepareContainerPathRule(const std::vector<pathMapping>& mappings);

// Returns true and sets hostPath when a mapping's container path is the
// text or the start of it followed by "/" (first match wins): the mapping's
// host, then the rest with every "/" turned into "\", cleaned.
bool translateContainerPath(std::string_view text, const containerPathRule& rule, std::string& hostPath);

}  // namespace tarq
