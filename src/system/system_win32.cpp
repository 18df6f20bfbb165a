#include "system/system.h"

#include <algorithm>

#include "system/environment.h"
#include "system/win32.h"
#include "text/utf16.h"

namespace tarq {
namespace {

bool isConsole(HANDLE handle) {
  DWORD mode;
  return GetConsoleMode(handle, &mode) != 0;
}

// Writes text to a console; false when a write fails.
bool writeConsole(HANDLE handle, std::u16string_view text) {
  while (!text.empty()) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(text.size(), 0x7FFFFFFF));
    if (!WriteConsoleW(handle, text.data(), chunk, &written, nullptr) || written == 0) return false;
    text.remove_prefix(written);
  }
  return true;
}

// Writes bytes to a file or pipe; false when a write fails.
bool writeFile(HANDLE handle, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 0x7FFFFFFF));
    if (!WriteFile(handle, bytes.data(), chunk, &written, nullptr) || written == 0) return false;
    bytes.remove_prefix(written);
  }
  return true;
}

std::optional<std::string> formattedMessage(DWORD code, DWORD language) {
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
      language, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  if (length == 0 || buffer == nullptr) return std::nullopt;
  std::u16string text(reinterpret_cast<const char16_t*>(buffer), length);
  LocalFree(buffer);
  while (!text.empty() && (text.back() == u'\r' || text.back() == u'\n')) text.pop_back();
  return utf16ToUtf8(text);
}

}  // namespace

// The value is taken from the whole environment rather than through
// GetEnvironmentVariableW, which cannot hand back values over 32,767
// characters everywhere (Wine wraps their length and returns a cut value),
// and a configuration may be longer. The first entry of that name counts.
std::optional<std::string> environmentVariable(std::string_view name) {
  const std::u16string block = environmentBlock();
  const std::optional<std::u16string_view> value = environmentValue(block, utf8ToUtf16(name));
  if (!value) return std::nullopt;
  return utf16ToUtf8(*value);
}

std::u16string environmentBlock() {
  wchar_t* block = GetEnvironmentStringsW();
  if (block == nullptr) return {};
  const char16_t* text = reinterpret_cast<const char16_t*>(block);
  // The block ends with an empty entry: two NULs in a row, or one at the start.
  std::size_t length = 0;
  if (text[0] != u'\0') {
    while (text[length] != u'\0' || text[length + 1] != u'\0') ++length;
    ++length;  // the last entry's NUL
  }
  std::u16string copy(text, length);
  FreeEnvironmentStringsW(block);
  return copy;
}

std::string processCommandLine() {
  const wchar_t* line = GetCommandLineW();
  return line == nullptr ? std::string() : utf16ToUtf8(reinterpret_cast<const char16_t*>(line));
}

namespace {

outputStream standardStream(DWORD which) {
  outputStream out;
  const HANDLE handle = GetStdHandle(which);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
    out.failed = true;  // nowhere to write
    return out;
  }
  out.handle = handle;
  out.console = isConsole(handle);
  return out;
}

}  // namespace

outputStream standardOutput() { return standardStream(STD_OUTPUT_HANDLE); }

outputStream standardError() { return standardStream(STD_ERROR_HANDLE); }

void writeOutput(outputStream& out, std::string_view piece) {
  if (out.failed || piece.empty()) return;
  const bool written = out.console ? writeConsole(out.handle, utf8PieceToUtf16(out.carry, piece))
                                   : writeFile(out.handle, piece);
  if (written) {
    out.written += piece.size();
  } else {
    out.failed = true;
  }
}

void writeOutput(outputStream& out, std::span<const std::string_view> pieces) {
  for (std::string_view piece : pieces) writeOutput(out, piece);
}

standardConsoles standardConsoleStreams() {
  standardConsoles consoles;
  consoles.input = isConsole(GetStdHandle(STD_INPUT_HANDLE));
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  consoles.output = isConsole(output);
  consoles.error = isConsole(GetStdHandle(STD_ERROR_HANDLE));
  CONSOLE_SCREEN_BUFFER_INFO screen;
  if (consoles.output && GetConsoleScreenBufferInfo(output, &screen)) {
    consoles.columns = screen.srWindow.Right - screen.srWindow.Left + 1;
    consoles.lines = screen.srWindow.Bottom - screen.srWindow.Top + 1;
  }
  return consoles;
}

void writeStandardError(std::string_view bytes) {
  const HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE || bytes.empty()) return;
  if (isConsole(handle)) {
    writeConsole(handle, utf8ToUtf16DroppingIncompleteEnd(bytes));
  } else {
    writeFile(handle, bytes);
  }
}

std::string systemMessage(std::uint32_t code) {
  if (auto english = formattedMessage(code, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US))) return *english;
  if (auto local = formattedMessage(code, 0)) return *local;
  return "winapi error #" + std::to_string(code);
}

void exitProcess(std::uint32_t status) { ExitProcess(status); }

}  // namespace tarq
