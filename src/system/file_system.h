#pragma once
// The two questions argument translation may put to the system, and only
// with workingFolder "current": the proxy's current folder, and which of
// some host paths exist. Implemented in file_system_win32.cpp.
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tarq {

// The current folder as the system reports it (long paths included), or
// nothing when it cannot tell.
std::optional<std::string> currentFolder();

// Of the given host paths (absolute and cleaned), those that name an existing
// file or folder; a path that ends in a backslash must name a folder. Asks
// nothing for an empty list.
std::set<std::string, std::less<>> existingPaths(const std::vector<std::string>& paths);

// The form of an absolute, cleaned path that the system reads beyond
// MAX_PATH characters: "\\?\" in front of a drive path, "\\?\UNC\" in place
// of the two backslashes of a share path. Shorter paths, and every other
// form, stay as they are, as "\\?\" also turns off the system's own tidying
// of names (trailing dots and blanks).
std::string extendedLengthPath(std::string_view path);

}  // namespace tarq
