/*
 * Wraps the Win32 calls for environment, command line, standard streams, messages and exit,
 * converting between the proxy's UTF-8 and the system's UTF-16. Output goes through writeStandard,
 * which picks the console or the file route on every call, so redirected output keeps its bytes.
 * systemMessage tries formattedMessage in two languages before it falls back to the bare number.
 */
#include "launcher/system_win32.h"

#include <algorithm>

#include "launcher/win32.h"
#include "text/utf16.h"

namespace tarq {
namespace {

// wchar_t has 16 bits on Windows. The pointer holds only while text lives unchanged.
const wchar_t* wide(const std::u16string& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }

// GetConsoleMode fails for files and pipes, which is what tells them from a console.
bool isConsole(HANDLE handle) {
  DWORD mode;
  return GetConsoleMode(handle, &mode) != 0;
}

void writeConsole(HANDLE handle, std::string_view bytes) {
  const std::u16string text = utf8ToUtf16DroppingIncompleteEnd(bytes);
  // Progress is counted in UTF-16 units here, not in bytes.
  std::size_t done = 0;
  while (done < text.size()) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(text.size() - done, 0x7FFFFFFF));
    if (!WriteConsoleW(handle, text.data() + done, chunk, &written, nullptr) || written == 0) return;
    done += written;
  }
}

void writeFile(HANDLE handle, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 0x7FFFFFFF));
    // A call that succeeds but writes nothing must end the loop too, or it would never finish.
    if (!WriteFile(handle, bytes.data() + done, chunk, &written, nullptr) || written == 0) return;
    done += written;
  }
}

void writeStandard(DWORD which, std::string_view bytes) {
  const HANDLE handle = GetStdHandle(which);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE || bytes.empty()) return;
  if (isConsole(handle)) {
    writeConsole(handle, bytes);
  } else {
    writeFile(handle, bytes);
  }
}

std::optional<std::string> formattedMessage(DWORD code, DWORD language) {
  wchar_t* buffer = nullptr;
  // With ALLOCATE_BUFFER the system allocates the text and stores its address in buffer, hence the
  // cast and the LocalFree after copying. IGNORE_INSERTS leaves placeholders such as %1 alone, as
  // no values are passed for them.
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

std::optional<std::string> environmentVariable(std::string_view name) {
  const std::u16string wideName = utf8ToUtf16(name);
  std::u16string value(256, u'\0');
  for (;;) {
    // Clears any older code: a leftover "not found" would make an empty variable look absent.
    SetLastError(ERROR_SUCCESS);
    const DWORD length = GetEnvironmentVariableW(wide(wideName), reinterpret_cast<wchar_t*>(value.data()),
                                                 static_cast<DWORD>(value.size()));
    // Zero is both "absent" and "present but empty"; the last error tells.
    if (length == 0) {
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    // On success the length leaves out the NUL; when the buffer is too small it includes it. A
    // value of 300 characters first returns 301, then 300 in the enlarged buffer. The loop also
    // copes with a value that grows between calls.
    if (length < value.size()) {
      value.resize(length);
      return utf16ToUtf8(value);
    }
    value.resize(length);  // the size needed, terminating NUL included
  }
}

std::string processCommandLine() {
  const wchar_t* line = GetCommandLineW();
  return line == nullptr ? std::string() : utf16ToUtf8(reinterpret_cast<const char16_t*>(line));
}

void writeStandardOutput(std::string_view bytes) { writeStandard(STD_OUTPUT_HANDLE, bytes); }

void writeStandardError(std::string_view bytes) { writeStandard(STD_ERROR_HANDLE, bytes); }

std::string systemMessage(std::uint32_t code) {
  if (auto english = formattedMessage(code, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US))) return *english;
  if (auto local = formattedMessage(code, 0)) return *local;
  return "winapi error #" + std::to_string(code);
}

// ExitProcess does not unwind the stack, so destructors of the callers' locals do not run.
void exitProcess(std::uint32_t status) { ExitProcess(status); }

}  // namespace tarq
