#pragma once
// The environment as the system holds it: a block of UTF-16 entries
// "NAME=value", each ended by a NUL, with an empty entry at the end; and the
// rule by which the system matches names. Pure rules on texts, tested
// natively; system_win32.cpp hands them the process's own block.
#include <optional>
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

// Whether two names are one name to the system: letter case is ignored as
// the system's own lookup ignores it (see environment.cpp).
bool sameEnvironmentName(std::u16string_view a, std::u16string_view b);

// A form of a name that two names share exactly when they are one name.
std::u16string environmentNameKey(std::u16string_view name);

// The value of the first entry of the block whose name is name, as the
// system's own lookup finds it; nothing when there is none. An entry
// without "=" after its name has no value and is passed over.
std::optional<std::u16string_view> environmentValue(std::u16string_view block, std::u16string_view name);

}  // namespace tarq
