// A stand-in for docker.exe, for the end-to-end tests only. It records how it
// was started and replays a script, both named by environment variables:
//   TARQ_STANDIN_RECORD     file to write the record to
//   TARQ_STANDIN_STDOUT     file whose bytes go to standard output
//   TARQ_STANDIN_STDOUT_SIZE  or: that many bytes of a fixed pattern
//   TARQ_STANDIN_STDERR     file whose bytes go to standard error
//   TARQ_STANDIN_EXIT       exit status, decimal, all 32 bits
#include <algorithm>
#include <cstdint>
#include <cwchar>
#include <optional>
#include <string>

#include "launcher/win32.h"
// After <windows.h>, which it needs.
#include <shellapi.h>
#include "record_format.h"
#include "text/utf16.h"

namespace {

using namespace tarq;

std::string narrow(const wchar_t* text) { return utf16ToUtf8(reinterpret_cast<const char16_t*>(text)); }

std::optional<std::string> variable(const wchar_t* name) {
  wchar_t buffer[32768];
  SetLastError(0);
  const DWORD length = GetEnvironmentVariableW(name, buffer, 32768);
  if (length == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
  if (length >= 32768) return std::nullopt;
  return utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(buffer), length));
}

std::wstring wide(const std::string& text) {
  const std::u16string converted = utf8ToUtf16(text);
  return std::wstring(converted.begin(), converted.end());
}

std::string readAll(HANDLE handle) {
  std::string data;
  char buffer[65536];
  DWORD read = 0;
  while (ReadFile(handle, buffer, sizeof buffer, &read, nullptr) && read > 0) data.append(buffer, read);
  return data;
}

std::string readFile(const std::string& path) {
  const HANDLE file = CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {};
  std::string data = readAll(file);
  CloseHandle(file);
  return data;
}

void writeAll(HANDLE handle, std::string_view data) {
  while (!data.empty()) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(data.size(), 1 << 20));
    if (!WriteFile(handle, data.data(), chunk, &written, nullptr) || written == 0) return;
    data.remove_prefix(written);
  }
}

void writeFile(const std::string& path, std::string_view data) {
  const HANDLE file = CreateFileW(wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  writeAll(file, data);
  CloseHandle(file);
}

e2e::dockerRecord observeStart() {
  e2e::dockerRecord record;
  wchar_t module[32768];
  const DWORD moduleLength = GetModuleFileNameW(nullptr, module, 32768);
  record.modulePath = utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(module), moduleLength));
  record.commandLine = narrow(GetCommandLineW());
  int count = 0;
  if (wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count)) {
    for (int i = 0; i < count; ++i) record.arguments.push_back(narrow(argv[i]));
    LocalFree(argv);
  }
  if (wchar_t* block = GetEnvironmentStringsW()) {
    for (const wchar_t* entry = block; *entry != L'\0'; entry += wcslen(entry) + 1) {
      record.environment.push_back(narrow(entry));
    }
    FreeEnvironmentStringsW(block);
  }
  wchar_t folder[32768];
  const DWORD folderLength = GetCurrentDirectoryW(32768, folder);
  record.currentFolder = utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(folder), folderLength));
  return record;
}

std::string scriptedOutput() {
  if (auto size = variable(L"TARQ_STANDIN_STDOUT_SIZE")) {
    std::string data(std::stoull(*size), '\0');
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>((i * 31 + i / 4093) % 251);
    return data;
  }
  if (auto path = variable(L"TARQ_STANDIN_STDOUT")) return readFile(*path);
  return {};
}

}  // namespace

int main() {
  e2e::dockerRecord record = observeStart();
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  if (input != nullptr && input != INVALID_HANDLE_VALUE) record.input = readAll(input);
  if (auto path = variable(L"TARQ_STANDIN_RECORD")) writeFile(*path, e2e::encodeRecord(record));
  writeAll(GetStdHandle(STD_OUTPUT_HANDLE), scriptedOutput());
  if (auto path = variable(L"TARQ_STANDIN_STDERR")) writeAll(GetStdHandle(STD_ERROR_HANDLE), readFile(*path));
  const auto status = variable(L"TARQ_STANDIN_EXIT");
  ExitProcess(status ? static_cast<std::uint32_t>(std::stoul(*status)) : 0);
}
