#pragma once
// The few process services the run needs, in the proxy's own types (UTF-8
// texts, 32-bit statuses). Implemented in system_win32.cpp.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tarq {

// The variable's value, or nothing when it is absent; names match as the
// system's own lookup matches them (system/environment.h).
std::optional<std::string> environmentVariable(std::string_view name);

// The process's environment block as the system holds it, in UTF-16 so that
// every value stays exactly as given: each entry followed by a NUL, without
// the empty entry that ends it.
std::u16string environmentBlock();

// The process command line as the system holds it.
std::string processCommandLine();

// Standard output or standard error, written piece by piece as the run
// goes: UTF-16 to a console, where a UTF-8 sequence cut between two pieces
// is carried over so it shows whole; the bytes unchanged to anything else.
// Once a write has failed (the reader has gone away), nothing more is
// written.
struct outputStream {
  void* handle = nullptr;  // the system's handle
  bool console = false;
  bool failed = false;
  std::string carry;  // on a console: an incomplete sequence at the end of the last piece
  std::uint64_t written = 0;  // bytes written so far
};

outputStream standardOutput();
outputStream standardError();
void writeOutput(outputStream& out, std::string_view piece);
void writeOutput(outputStream& out, std::span<const std::string_view> pieces);

// Whether standard input, output and error are consoles (the system's
// console mode can be read on each), and the size of the window that
// standard output's console shows; 0 when it cannot be read.
struct standardConsoles {
  bool input = false;
  bool output = false;
  bool error = false;
  int columns = 0;
  int lines = 0;
};

standardConsoles standardConsoleStreams();

// Writes all bytes to standard error in one request: UTF-16 to a console,
// the bytes unchanged to anything else. Failures are ignored.
void writeStandardError(std::string_view bytes);

// The system's message for an error code: US English if it has one, else
// its default language, else "winapi error #" and the code.
std::string systemMessage(std::uint32_t code);

[[noreturn]] void exitProcess(std::uint32_t status);

}  // namespace tarq
