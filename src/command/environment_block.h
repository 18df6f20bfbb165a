#pragma once
// The environment handed to docker.exe: the proxy's own, without duplicate
// names, and with SYSTEMROOT present. Kept in UTF-16 so that every value
// reaches docker.exe exactly as the system gave it.
#include <string>
#include <string_view>
#include <vector>

namespace tarq {

// The entries of a block in the form GetEnvironmentStringsW returns: each
// entry ends with a NUL, and an empty entry ends the block.
std::vector<std::u16string> splitEnvironmentBlock(std::u16string_view block);

// The name of an entry: the text before the first "=", or before the second
// "=" when the entry begins with one (such as "=C:=C:\work").
std::u16string_view environmentName(std::u16string_view entry);

// Duplicate names (letter case ignored) removed, the last one kept and the
// order of the remaining entries kept; empty entries dropped; "SYSTEMROOT="
// appended when no entry is named SYSTEMROOT.
std::vector<std::u16string> dockerEnvironment(const std::vector<std::u16string>& entries);

// Each entry followed by a NUL, and one more NUL to end the block.
std::u16string joinEnvironmentBlock(const std::vector<std::u16string>& entries);

}  // namespace tarq
