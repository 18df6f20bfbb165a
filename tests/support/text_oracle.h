#pragma once
// The text rule written out plainly from its statement, over the whole
// text at once, line by line and byte after byte, for the tests to hold the
// incremental translation against: the literal host form and file: URIs of
// its own, JSON Lines records read with the tree oracle's reader and their
// strings found, decoded and escaped here. It shares no code with the
// program.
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
