#pragma once
// The host forms of a container path: how the output rules turn a path
// under a mount point back into the host path it stands for. A held JSON
// document gets the cleaned form; text gets the literal form, which changes
// only the mount point and the separators, and file: URIs in text the same
// as a URI.
#include <string>
#include <string_view>
#include <vector>

#include "paths/path_mapping.h"

namespace tarq {

// The mapping list, prepared for the rules.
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

// A host form for text: whether the path has one, and how many bytes at
// its end are the path's own rest behind the mount point, as written (the
// literal form turns each "/" among them into "\"). What comes before
// them stands for the mount point.
struct textHostForm {
  bool translated = false;
  std::size_t restLength = 0;
};

// The literal form, for paths in text: the mapping's host, then the rest as
// written with every "/" turned into "\". A trailing separator, "." and
// ".." elements and doubled separators stay, as the text may depend on
// them. None, besides when no mapping matches, when ".." elements climb
// above the mount point: such a path names a place in the container, and
// its host form would name one outside the shared folder.
textHostForm translateContainerPathLiterally(std::string_view text, const containerPathRule& rule,
                                             std::string& hostPath);

// The literal form as the part of a file: URI behind "file:": "///C:/..."
// for a host folder on a drive, "//server/share/..." for a share, the
// host's characters that a URI cannot hold percent-encoded, then the rest
// as written. None as above, and for a host folder that is neither.
textHostForm translateContainerPathToFileURI(std::string_view path, const containerPathRule& rule, std::string& uri);

}  // namespace tarq
