#pragma once
// The text rule written out plainly from its statement, over the whole
// text at once, line by line and byte after byte, for the tests to hold the
// incremental translation against. Like the tree oracle, whose string rule
// gives the host form of a path and which reads and writes the lines that
// are JSON documents, it shares no code with the program.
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
