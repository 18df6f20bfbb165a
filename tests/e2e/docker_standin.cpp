// A stand-in for docker.exe, for the end-to-end tests only. It records how it
// was started and replays a script, both named by environment variables:
//   TARQ_STANDIN_RECORD     file to write the record to
//   TARQ_STANDIN_STDOUT     file whose bytes go to standard output
//   TARQ_STANDIN_STDOUT_SIZE  or: that many bytes of a fixed pattern
//   TARQ_STANDIN_STDOUT_JSON  or: a generated JSON document of that many
//                           records, naming container paths
//   TARQ_STANDIN_STDOUT_NESTED  or: that many arrays nested around
//                           the string "/workspace"
//   TARQ_STANDIN_STDOUT_FIRST  with TARQ_STANDIN_STDOUT: write only that
//                           many bytes of it first, then wait (up to a
//                           minute) for the file named by TARQ_STANDIN_GO,
//                           which the test makes once it has read them from
//                           the proxy, then write the rest. Giving up ends
//                           the stand-in with status 99 and a line on
//                           standard error, and fails the test. With
//                           TARQ_STANDIN_WAITING, that file is made once the
//                           first part is written.
//   TARQ_STANDIN_STDERR     file whose bytes go to standard error
//   TARQ_STANDIN_EXIT       exit status, decimal, all 32 bits
//   TARQ_STANDIN_EXIT_TIME  file to write the moment of the exit to, in
//                           seconds of the performance counter
#include <algorithm>
#include <cstdint>
#include <cwchar>
#include <optional>
#include <string>

#include "launcher/win32.h"
// After <windows.h>, which it needs.
#include <shellapi.h>
#include "generated_output.h"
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

// Writes the replayed standard output piece by piece, so that even hundreds
// of megabytes need little memory, and keeps its digest for the record.
struct outputWriter {
  HANDLE handle;
  e2e::outputDigest& digest;
  void write(std::string_view piece) {
    digest.add(piece);
    writeAll(handle, piece);
  }
};

void writePattern(outputWriter& out, std::uint64_t size) {
  std::string piece;
  for (std::uint64_t done = 0; done < size; done += piece.size()) {
    piece.clear();
    e2e::appendPattern(piece, done, static_cast<std::size_t>(std::min<std::uint64_t>(size - done, 1 << 20)));
    out.write(piece);
  }
}

void writeNested(outputWriter& out, std::size_t depth) {
  out.write(std::string(depth, '[') + "\"/workspace\"" + std::string(depth, ']'));
}

bool fileExists(const std::string& path) { return GetFileAttributesW(wide(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

// Writes the first part, then waits until the test has seen it come out of
// the proxy before writing the rest: a proxy that holds the part back keeps
// the stand-in waiting until it gives up.
void writeInTwoParts(outputWriter& out, std::string_view bytes, std::size_t first, const std::string& go) {
  out.write(bytes.substr(0, first));
  if (auto waiting = variable(L"TARQ_STANDIN_WAITING")) writeFile(*waiting, "");
  for (int waited = 0; !fileExists(go); waited += 10) {
    if (waited >= 60000) {
      writeAll(GetStdHandle(STD_ERROR_HANDLE), "stand-in: the first part never came through\n");
      ExitProcess(99);
    }
    Sleep(10);
  }
  out.write(bytes.substr(first));
}

void writeScriptedOutput(outputWriter& out) {
  if (auto size = variable(L"TARQ_STANDIN_STDOUT_SIZE")) return writePattern(out, std::stoull(*size));
  if (auto records = variable(L"TARQ_STANDIN_STDOUT_JSON")) {
    return out.write(e2e::generatedJson(std::stoull(*records), e2e::containerForms) + "\n");
  }
  if (auto depth = variable(L"TARQ_STANDIN_STDOUT_NESTED")) return writeNested(out, std::stoull(*depth));
  const auto path = variable(L"TARQ_STANDIN_STDOUT");
  if (!path) return;
  const auto first = variable(L"TARQ_STANDIN_STDOUT_FIRST");
  const auto go = variable(L"TARQ_STANDIN_GO");
  if (first && go) return writeInTwoParts(out, readFile(*path), std::stoull(*first), *go);
  out.write(readFile(*path));
}

double performanceSeconds() {
  LARGE_INTEGER count, frequency;
  QueryPerformanceCounter(&count);
  QueryPerformanceFrequency(&frequency);
  return static_cast<double>(count.QuadPart) / static_cast<double>(frequency.QuadPart);
}

}  // namespace

int main() {
  e2e::dockerRecord record = observeStart();
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  if (input != nullptr && input != INVALID_HANDLE_VALUE) record.input = readAll(input);
  outputWriter out{GetStdHandle(STD_OUTPUT_HANDLE), record.output};
  writeScriptedOutput(out);
  if (auto path = variable(L"TARQ_STANDIN_STDERR")) writeAll(GetStdHandle(STD_ERROR_HANDLE), readFile(*path));
  if (auto path = variable(L"TARQ_STANDIN_RECORD")) writeFile(*path, e2e::encodeRecord(record));
  const auto status = variable(L"TARQ_STANDIN_EXIT");
  if (auto path = variable(L"TARQ_STANDIN_EXIT_TIME")) writeFile(*path, std::to_string(performanceSeconds()));
  ExitProcess(status ? static_cast<std::uint32_t>(std::stoul(*status)) : 0);
}
