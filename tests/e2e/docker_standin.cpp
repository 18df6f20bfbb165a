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
//   TARQ_STANDIN_EMPTY_WRITE_AT  with TARQ_STANDIN_STDOUT: write only that
//                           many bytes of it first, then, a moment later,
//                           make a write of no bytes, and after another
//                           moment write the rest
//   TARQ_STANDIN_STDERR     file whose bytes go to standard error, after
//                           standard output
//   TARQ_STANDIN_STDERR_FIRST  with TARQ_STANDIN_STDERR: the same two parts
//                           as TARQ_STANDIN_STDOUT_FIRST, on standard error
//   TARQ_STANDIN_REPORT_STDERR  writes the line "stderr: " and what its
//                           standard error is (file and its path, pipe,
//                           console or none) to standard output first
//   TARQ_STANDIN_EXIT       exit status, decimal, all 32 bits
//   TARQ_STANDIN_EXIT_TIME  file to write the moment of the exit to, in
//                           seconds of the performance counter
// and these, for the tests of how long docker.exe and what it starts live:
//   TARQ_STANDIN_EARLY_CHILD  file: first of all, the stand-in starts a copy
//                           of itself that inherits no handles, writes its
//                           process id to the file and sleeps for two
//                           minutes
//   TARQ_STANDIN_PID        file to write the stand-in's process id to, first
//                           after the early child
//   TARQ_STANDIN_CHECK_HANDLE  a handle value, decimal: writes the line
//                           "handle <value>: " and the path of the file that
//                           value names in this process, or "none", to
//                           standard output before the scripted output
//   TARQ_STANDIN_CTRL_C     ready file: after the scripted output, writes
//                           three lines, handles Ctrl+C and Ctrl+Break as the
//                           Docker CLI does (the handler only reports the
//                           event; the main thread acts), creates the file,
//                           waits for the event, writes "partial result after
//                           <event>" and exits with 130 (1 if no event comes
//                           within a minute), recording nothing
//   TARQ_STANDIN_CHILD      file: before it exits, the stand-in starts a copy
//                           of itself that outlives it. Once the stand-in has
//                           ended, the copy writes "late output" to the
//                           standard output they share, its process id to the
//                           file, closes its standard input and error, and its
//                           standard output unless TARQ_STANDIN_CHILD_HOLDS_OUTPUT
//                           is set, and sleeps for a minute, ignoring Ctrl+C
//                           and Ctrl+Break. It waits for the stand-in's end
//                           for two minutes at most.
//   TARQ_STANDIN_SLEEP      milliseconds to sleep just before exiting
#include <algorithm>
#include <cstdint>
#include <cwchar>
#include <optional>
#include <string>

#include "system/win32.h"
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
template <typename Writer>
void writeInTwoParts(Writer& out, std::string_view bytes, std::size_t first, const std::string& go) {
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

// A write of no bytes between two parts, each part given a moment to be
// read on its own: a reader that took a read of no bytes for the end would
// lose the second part.
void writeAroundEmptyWrite(outputWriter& out, std::string_view bytes, std::size_t first) {
  out.write(bytes.substr(0, first));
  Sleep(200);
  DWORD written = 0;
  WriteFile(out.handle, "", 0, &written, nullptr);
  Sleep(200);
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
  if (auto at = variable(L"TARQ_STANDIN_EMPTY_WRITE_AT")) {
    return writeAroundEmptyWrite(out, readFile(*path), std::stoull(*at));
  }
  out.write(readFile(*path));
}

double performanceSeconds() {
  LARGE_INTEGER count, frequency;
  QueryPerformanceCounter(&count);
  QueryPerformanceFrequency(&frequency);
  return static_cast<double>(count.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Written whole under a temporary name, then renamed, so that a test that
// waits for the file never reads it half written.
void publishProcessId(const std::string& path) {
  writeFile(path + ".part", std::to_string(GetCurrentProcessId()));
  MoveFileExW(wide(path + ".part").c_str(), wide(path).c_str(), MOVEFILE_REPLACE_EXISTING);
}

// Standard error, written as it is: a stream of its own with no digest.
struct errorWriter {
  void write(std::string_view piece) { writeAll(GetStdHandle(STD_ERROR_HANDLE), piece); }
};

void writeScriptedError(const std::string& path) {
  errorWriter error;
  const auto first = variable(L"TARQ_STANDIN_STDERR_FIRST");
  const auto go = variable(L"TARQ_STANDIN_GO");
  if (first && go) return writeInTwoParts(error, readFile(path), std::stoull(*first), *go);
  error.write(readFile(path));
}

std::string describeErrorHandle() {
  const HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return "none";
  DWORD mode = 0;
  if (GetConsoleMode(handle, &mode)) return "console";
  switch (GetFileType(handle)) {
    case FILE_TYPE_PIPE: return "pipe";
    case FILE_TYPE_DISK: {
      wchar_t path[32768];
      const DWORD length = GetFinalPathNameByHandleW(handle, path, 32768, 0);
      return length > 0 && length < 32768 ? "file " + narrow(path) : "file";
    }
    default: return "other";
  }
}

void reportHandle(outputWriter& out, const std::string& value) {
  const HANDLE handle = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(std::stoull(value)));
  wchar_t path[32768];
  DWORD flags = 0;
  DWORD length = 0;
  if (GetHandleInformation(handle, &flags)) length = GetFinalPathNameByHandleW(handle, path, 32768, 0);
  const std::string named = length > 0 && length < 32768 ? narrow(path) : "none";
  out.write("handle " + value + ": " + named + "\n");
}

const char* eventName(DWORD event) { return event == CTRL_BREAK_EVENT ? "Ctrl+Break" : "Ctrl+C"; }

HANDLE interrupted = nullptr;
DWORD interruptEvent = 0;

// As the Docker CLI's runtime does: the handler hands the event on and
// returns at once; what follows happens on the main thread.
BOOL WINAPI reportInterrupt(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  interruptEvent = event;
  SetEvent(interrupted);
  return TRUE;
}

[[noreturn]] void runUntilInterrupted(outputWriter& out, const std::string& readyFile) {
  out.write("line 1\nline 2\nline 3\n");
  interrupted = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  SetConsoleCtrlHandler(reportInterrupt, TRUE);
  writeFile(readyFile, "");
  if (WaitForSingleObject(interrupted, 60000) != WAIT_OBJECT_0) {
    writeAll(GetStdHandle(STD_ERROR_HANDLE), "stand-in: no Ctrl+C or Ctrl+Break came\n");
    ExitProcess(1);
  }
  out.write(std::string("partial result after ") + eventName(interruptEvent) + "\n");
  ExitProcess(130);
}

BOOL WINAPI ignoreInterrupt(DWORD event) { return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT; }

constexpr std::wstring_view childFlag = L"--outlive";
constexpr std::wstring_view earlyChildFlag = L"--early-child";

// The copy that TARQ_STANDIN_CHILD starts: it waits on the stand-in through
// a handle it inherited, so it cannot miss an early end.
[[noreturn]] void outliveParent(HANDLE parent) {
  SetConsoleCtrlHandler(ignoreInterrupt, TRUE);
  WaitForSingleObject(parent, 120000);
  writeAll(GetStdHandle(STD_OUTPUT_HANDLE), "late output\n");
  if (auto path = variable(L"TARQ_STANDIN_CHILD")) publishProcessId(*path);
  // Nothing of the run but the proxy's capture, if held, waits for it now;
  // only the job, if any, ends it before its minute is up.
  CloseHandle(GetStdHandle(STD_INPUT_HANDLE));
  CloseHandle(GetStdHandle(STD_ERROR_HANDLE));
  if (!variable(L"TARQ_STANDIN_CHILD_HOLDS_OUTPUT")) CloseHandle(GetStdHandle(STD_OUTPUT_HANDLE));
  Sleep(60000);
  ExitProcess(0);
}

std::optional<HANDLE> parentToOutlive() {
  int count = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
  std::optional<HANDLE> parent;
  if (argv != nullptr && count == 3 && argv[1] == childFlag) {
    parent = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(std::wcstoull(argv[2], nullptr, 10)));
  }
  LocalFree(argv);
  return parent;
}

bool isEarlyChild() {
  int count = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
  const bool early = argv != nullptr && count == 2 && argv[1] == earlyChildFlag;
  LocalFree(argv);
  return early;
}

// The copy that TARQ_STANDIN_EARLY_CHILD starts: only a job that ends it
// ends it before its time is up.
[[noreturn]] void sleepAsEarlyChild() {
  SetConsoleCtrlHandler(ignoreInterrupt, TRUE);
  if (auto path = variable(L"TARQ_STANDIN_EARLY_CHILD")) publishProcessId(*path);
  Sleep(120000);
  ExitProcess(0);
}

// Started before the stand-in does anything else, so that it would escape
// a job that the stand-in entered only after it had begun to run.
void startEarlyChild() {
  wchar_t module[32768];
  GetModuleFileNameW(nullptr, module, 32768);
  std::wstring line = L"docker.exe " + std::wstring(earlyChildFlag);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (CreateProcessW(module, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
  }
}

void startChildThatOutlives() {
  HANDLE self = nullptr;
  DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &self, SYNCHRONIZE, TRUE, 0);
  wchar_t module[32768];
  GetModuleFileNameW(nullptr, module, 32768);
  std::wstring line =
      L"docker.exe " + std::wstring(childFlag) + L" " + std::to_wstring(reinterpret_cast<std::uintptr_t>(self));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION info{};
  if (CreateProcessW(module, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info)) {
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
  }
}

}  // namespace

int main() {
  if (const std::optional<HANDLE> parent = parentToOutlive()) outliveParent(*parent);
  if (isEarlyChild()) sleepAsEarlyChild();
  if (variable(L"TARQ_STANDIN_EARLY_CHILD")) startEarlyChild();
  if (auto path = variable(L"TARQ_STANDIN_PID")) publishProcessId(*path);
  e2e::dockerRecord record = observeStart();
  // A console's input has no end to read to: nothing is recorded of it.
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD consoleMode = 0;
  const bool inputIsConsole = GetConsoleMode(input, &consoleMode) != 0;
  if (input != nullptr && input != INVALID_HANDLE_VALUE && !inputIsConsole) record.input = readAll(input);
  outputWriter out{GetStdHandle(STD_OUTPUT_HANDLE), record.output};
  if (auto value = variable(L"TARQ_STANDIN_CHECK_HANDLE")) reportHandle(out, *value);
  if (variable(L"TARQ_STANDIN_REPORT_STDERR")) out.write("stderr: " + describeErrorHandle() + "\n");
  writeScriptedOutput(out);
  if (auto readyFile = variable(L"TARQ_STANDIN_CTRL_C")) runUntilInterrupted(out, *readyFile);
  if (variable(L"TARQ_STANDIN_CHILD")) startChildThatOutlives();
  if (auto path = variable(L"TARQ_STANDIN_STDERR")) writeScriptedError(*path);
  if (auto path = variable(L"TARQ_STANDIN_RECORD")) writeFile(*path, e2e::encodeRecord(record));
  if (auto sleep = variable(L"TARQ_STANDIN_SLEEP")) Sleep(static_cast<DWORD>(std::stoul(*sleep)));
  const auto status = variable(L"TARQ_STANDIN_EXIT");
  if (auto path = variable(L"TARQ_STANDIN_EXIT_TIME")) writeFile(*path, std::to_string(performanceSeconds()));
  ExitProcess(status ? static_cast<std::uint32_t>(std::stoul(*status)) : 0);
}
