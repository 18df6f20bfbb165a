#pragma once
// The environment handed to docker.exe: the proxy's own, without duplicate
// names, and with SYSTEMROOT present. Kept in UTF-16 so that every value
// reaches docker.exe exactly as the system gave it. Entries and names follow
// the system's rules (system/environment.h).
#include <string>
#include <vector>

namespace tarq {

// Duplicate names (letter case ignored as the system ignores it) removed,
// the last one kept and the order of the remaining entries kept; empty
// entries dropped; "SYSTEMROOT=" appended when no entry is named SYSTEMROOT.
std::vector<std::u16string> dockerEnvironment(const std::vector<std::u16string>& entries);

// Each entry followed by a NUL, and one more NUL to end the block.
std::u16string joinEnvironmentBlock(const std::vector<std::u16string>& entries);

}  // namespace tarq
