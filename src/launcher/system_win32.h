#pragma once
// The few process services the run needs, in the proxy's own types (UTF-8
// texts, 32-bit statuses). Implemented in system_win32.cpp.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarq {

// The variable's value, or nothing when it is absent; names match without
// regard to letter case.
std::optional<std::string> environmentVariable(std::string_view name);

// The process command line as the system holds it.
std::string processCommandLine();

// Writes all bytes to standard output / error in one request: UTF-16 to a
// console, the bytes unchanged to anything else. Failures are ignored.
void writeStandardOutput(std::string_view bytes);
void writeStandardError(std::string_view bytes);

// The system's message for an error code: US English if it has one, else
// its default language, else "winapi error #" and the code.
std::string systemMessage(std::uint32_t code);

[[noreturn]] void exitProcess(std::uint32_t status);

}  // namespace tarq
