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

// The longest command line the system takes, in UTF-16 units, its
// terminating NUL included. Windows refuses a longer one; Wine cuts it short
// and starts the program anyway, with arguments other than the vector's.
inline constexpr std::size_t commandLineLimit = 32767;

// Whether the command line, once converted to UTF-16, fits that limit.
bool fitsCommandLineLimit(std::string_view commandLine);

// Whether the vector's command line may be handed to the system for this
// program. A NUL would cut it short. A batch file (.bat, .cmd) is run by
// cmd.exe, which reads quotes, "%", "!" and line breaks anywhere, and "^" and
// its operators outside quotes, by rules of its own: a word holding one of
// them could run commands of its own, so it is refused.
bool isStartableVector(std::string_view program, const std::vector<std::string>& vector);

}  // namespace tarq
