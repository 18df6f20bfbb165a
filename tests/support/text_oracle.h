#pragma once
// The text rule written out plainly from its statement, over the whole
// text at once, line by line and byte after byte, for the tests to hold the
// incremental translation against. It shares nothing with it but the host
// form of a container path (translateContainerPath, one rule with tests of
// its own) and, for lines that are JSON documents, the tree oracle.
#include <string>
#include <string_view>
#include <vector>

#include "paths/path_mapping.h"

namespace tarq::oracle {

// A stream translated by the text rule.
std::string translateTextByRule(std::string_view text, const std::vector<pathMapping>& mappings);

// Standard output with translateText: one JSON document is translated as a
// document (and gets its line feed), anything else by the text rule.
std::string translateOutputByRule(std::string_view text, const std::vector<pathMapping>& mappings);

}  // namespace tarq::oracle
