#pragma once
// The tool's output relayed as the proxy relays it, arriving in pieces.
#include <string>
#include <string_view>
#include <vector>

#include "cuts.h"
#include "translate/path_mapping.h"

namespace tarq {

// What is written as the pieces come, then what is written at the end.
std::string relayedInPieces(std::string_view captured, const std::vector<pathMapping>& mappings, const cuts& sizes);

}  // namespace tarq
