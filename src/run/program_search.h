#pragma once
// Finding docker.exe: the current folder (unless disabled), then each entry
// of the search path, trying the extensions of PATHEXT.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarq {

inline constexpr std::string_view notFoundError =
    "exec: \"docker.exe\": executable file not found in %PATH%";
inline constexpr std::string_view relativeRefusalError =
    "exec: \"docker.exe\": cannot run executable found relative to current directory";

// Lower-case extensions, each beginning with "."; the default list when the
// variable is absent or empty.
std::vector<std::string> extensionList(std::optional<std::string_view> pathExt);

// Entries of the search path: split at ";" outside double quotes, quotes
// removed, empty entries skipped.
std::vector<std::string> searchPathEntries(std::string_view path);

// The entry and the program name joined and cleaned lexically: backslashes
// only, separators not repeated, "." dropped and ".." resolved.
std::string searchBasePath(std::string_view entry, std::string_view program);

// The paths tried for one base path, in order: the base itself, then the base
// with each extension appended.
std::vector<std::string> candidatePaths(std::string_view base, const std::vector<std::string>& extensions);

// Whether a match may be used by itself: a drive path, a share or device
// path, or "\??\" with a drive path.
bool isAbsoluteMatch(std::string_view path);

struct programSearchResult {
  bool ok = false;
  std::string path;   // the resolved path, when ok
  std::string error;  // the run failure text, otherwise
};

// Searches the disk for docker.exe (Windows only).
programSearchResult searchDocker();

}  // namespace tarq
