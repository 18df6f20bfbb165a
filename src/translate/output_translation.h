#pragma once
// Output translation: container paths in the tool's JSON output become the
// host paths they stand for.
#include <string>
#include <string_view>
#include <vector>

#include "json/json.h"
#include "translate/path_mapping.h"

namespace tarq {

// Returns the bytes to write for the captured standard output: the
// translated document in compact form and a line feed, or the captured bytes
// themselves when they are not exactly one JSON document. Take the capture
// by move: on failure the same buffer comes back without a copy.
std::string translateJSONOutput(std::string captured, const std::vector<pathMapping>& mappings);

// Translates every string of the value (member names included), in place;
// new texts are kept in the document. Members whose names become equal stay
// side by side: the writer keeps the later one.
void translateJSONValue(jsonDocument& document, jsonValue& value, const std::vector<pathMapping>& mappings);

// The string rule. Returns true and sets hostPath when a mapping's container
// path is the text or the start of it followed by "/" (first match wins).
bool translateContainerPath(std::string_view text, const std::vector<pathMapping>& mappings, std::string& hostPath);

}  // namespace tarq
