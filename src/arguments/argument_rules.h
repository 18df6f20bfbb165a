#pragma once
// What the opt-in keys pathOptions and workingFolder change in argument
// translation: which options carry a path in their value, and where a
// relative path starts. Without them translation reads the text alone; with
// workingFolder "current" the caller asks the system for the current folder
// and for the paths that pathsToAsk lists, and hands the answers in here.
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"

namespace tarq {

inline constexpr std::string_view configPrefix = "--config=";

// The defaults translate as without the keys.
struct argumentRules {
  // Option prefixes whose value is translated like a path, as the value of
  // --config= is, which is always one of them.
  std::vector<std::string> pathOptions;
  // Relative arguments that are plainly paths name places from
  // currentFolder, and the tool starts there when it lies inside the root.
  bool fromCurrentFolder = false;
  std::string currentFolder;  // as the system reports it
  // Of the paths that pathsToAsk listed, those that exist.
  std::set<std::string, std::less<>> existingPaths;
};

// The rules the configuration asks for; the system's answers (currentFolder,
// existingPaths) are the caller's to fill in.
argumentRules argumentRulesFor(const config& settings);

// The length of the option prefix that argument begins with: the longest of
// --config= and the path options, compared byte for byte; 0 for none.
std::size_t optionPrefixLength(std::string_view argument, const std::vector<std::string>& pathOptions);

// The host paths whose existence decides how the arguments translate: for a
// relative argument that holds a backslash, the place it names from the
// current folder, cleaned, and the folder that holds that place, cleaned and
// ending in a backslash, as only a folder will do there. Empty unless the
// rules follow the current folder; nothing is asked for an option's value.
std::vector<std::string> pathsToAsk(const std::vector<std::string>& arguments, const argumentRules& rules);

// The place that path (an argument after its option prefix, if any) names
// from the current folder, when the rules follow it and path is relative and
// plainly a path: the value after an option prefix (not empty, not "-"),
// ".", "..", a start of ".\", "..\", "./" or "../", or a backslash with an
// existing place or an existing folder holding it. The current folder and
// path are joined as written, so the usual rules for folder forms apply to
// the result. Nothing otherwise.
std::optional<std::string> placeFromCurrentFolder(std::string_view path, bool afterPrefix,
                                                  const argumentRules& rules);

}  // namespace tarq
