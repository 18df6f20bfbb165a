#pragma once
// The proxy's own command line, split into arguments, and the command line
// with which docker.exe is started.
#include <string>
#include <string_view>
#include <vector>

namespace tarq {

inline constexpr std::string_view dockerProgramName = "docker.exe";

// Splits a command line by the Windows rules for quotes and backslashes. The
// first entry is the program's own name; a blank-only line gives no entry.
std::vector<std::string> splitCommandLine(std::string_view commandLine);

// The entries after the program's own name.
std::vector<std::string> toolArguments(std::string_view commandLine);

// Writes one word so that splitCommandLine (and CommandLineToArgvW) give it
// back unchanged.
std::string quoteArgument(std::string_view word);

// "docker.exe" and every element of the vector, each quoted, joined by blanks.
std::string dockerCommandLine(const std::vector<std::string>& vector);

}  // namespace tarq
