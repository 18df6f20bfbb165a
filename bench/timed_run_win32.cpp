/*
 * Runs programs to completion with their streams on NUL, timing each run, and supplies the files,
 * folders and environment variables the benchmarks set up around those runs. Text is UTF-8 at the
 * interface and becomes UTF-16 just before each Win32 call. Variables set here change this
 * process's own environment, which the child inherits, so they must be set before runOnNul. Set-up
 * failures end the benchmark, while reading and removing files report nothing.
 */
#include "timed_run.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "system/win32.h"
// After <windows.h>, which they need.
#include <psapi.h>
#include <shellapi.h>

#include "text/utf16.h"

namespace tarq::bench {
namespace {

// wchar_t is 16 bits on Windows, so each UTF-16 unit copies across one for one, surrogate pairs
// included.
std::wstring wide(const std::string& text) {
  const std::u16string converted = utf8ToUtf16(text);
  return std::wstring(converted.begin(), converted.end());
}

std::string narrow(const wchar_t* text, std::size_t length) {
  return utf16ToUtf8(std::u16string(reinterpret_cast<const char16_t*>(text), length));
}

// For example, /home/a becomes Z:\home\a; a word without slashes, such as a count of 100, passes
// unchanged.
std::string windowsPath(std::string path) {
  if (path.starts_with("/")) path.insert(0, "Z:");
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "%s: %lu\n", what.c_str(), GetLastError());
  std::exit(1);
}

}  // namespace

std::vector<std::string> commandArguments() {
  int count = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> words;
  for (int i = 0; argv != nullptr && i < count; ++i) words.push_back(windowsPath(narrow(argv[i], wcslen(argv[i]))));
  LocalFree(argv);
  return words;
}

// The counter is system-wide, so differences also hold against a time another process took from
// it.
double now() {
  LARGE_INTEGER count, frequency;
  QueryPerformanceCounter(&count);
  QueryPerformanceFrequency(&frequency);
  return static_cast<double>(count.QuadPart) / static_cast<double>(frequency.QuadPart);
}

std::string newTempFolder(const std::string& prefix) {
  wchar_t temp[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
  // GetTempPathW ends its result with a backslash, so the prefix follows directly. The process id
  // keeps simultaneous benchmarks apart.
  const std::string folder = narrow(temp, length) + prefix + std::to_string(GetCurrentProcessId());
  makeFolder(folder);
  return folder;
}

void makeFolder(const std::string& path) {
  if (!CreateDirectoryW(wide(path).c_str(), nullptr)) fail("cannot make " + path);
}

void copyProgram(const std::string& from, const std::string& to) {
  if (!CopyFileW(wide(from).c_str(), wide(to).c_str(), FALSE)) fail("cannot copy " + from + " to " + to);
}

void writeText(const std::string& path, const std::string& text) {
  const HANDLE file = CreateFileW(wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) fail("cannot write " + path);
  DWORD written = 0;
  const BOOL wrote = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(file);
  if (!wrote || written != text.size()) fail("cannot write " + path);
}

void setVariable(const std::string& name, const std::string& value) {
  SetEnvironmentVariableW(wide(name).c_str(), value.empty() ? nullptr : wide(value).c_str());
}

// A file that cannot be opened gives empty text, the same as an empty file.
std::string readText(const std::string& path) {
  std::string text;
  if (FILE* file = _wfopen(wide(path).c_str(), L"rb")) {
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, got);
    std::fclose(file);
  }
  return text;
}

std::uint64_t fileSize(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(wide(path).c_str(), GetFileExInfoStandard, &data)) return 0;
  // The size comes in two 32-bit halves: high 1 and low 5 give 4294967301.
  return (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
}

void removeFile(const std::string& path) { DeleteFileW(wide(path).c_str()); }

// Windows removes only an empty folder, so its files must be removed first.
void removeFolder(const std::string& path) { RemoveDirectoryW(wide(path).c_str()); }

timedRun runOnNul(const std::string& program, const std::vector<std::string>& arguments, bool errorToNul) {
  // The child can use the NUL handle only if it is inheritable.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  const HANDLE nul = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                 OPEN_EXISTING, 0, nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nul;
  startup.hStdOutput = nul;
  startup.hStdError = errorToNul ? nul : GetStdHandle(STD_ERROR_HANDLE);
  std::wstring commandLine = L"\"" + wide(program) + L"\"";
  for (const std::string& argument : arguments) commandLine += L" \"" + wide(argument) + L"\"";
  PROCESS_INFORMATION info{};
  // Taken before the first attempt, so process creation and any retries count towards the run.
  const double start = now();
  // Under a loaded Wine, process creation has been seen to fail once with
  // ERROR_INTERNAL_ERROR; the same call then succeeds.
  BOOL created = FALSE;
  for (int attempt = 0; attempt < 3 && !created; ++attempt) {
    // CreateProcessW may write into the command line, hence the mutable buffer.
    created = CreateProcessW(wide(program).c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                             &startup, &info);
    if (!created && GetLastError() != ERROR_INTERNAL_ERROR) break;
  }
  if (!created) fail("cannot start " + program);
  CloseHandle(info.hThread);
  SIZE_T peak = 0;
  // Samples at least once, then about every 50 ms. The wait returns as soon as the process ends,
  // so sampling does not round the time up to 50 ms. The system keeps the peak itself, so only
  // growth after the last sample can be missed.
  do {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (GetProcessMemoryInfo(info.hProcess, &counters, sizeof counters)) peak = std::max(peak, counters.PeakWorkingSetSize);
  } while (WaitForSingleObject(info.hProcess, 50) == WAIT_TIMEOUT);
  timedRun run;
  run.end = now();
  run.seconds = run.end - start;
  run.peakMB = static_cast<double>(peak) / 1e6;
  DWORD status = 1;
  GetExitCodeProcess(info.hProcess, &status);
  CloseHandle(info.hProcess);
  CloseHandle(nul);
  if (status != 0) {
    std::fprintf(stderr, "%s ended with status %lu\n", program.c_str(), status);
    std::exit(1);
  }
  return run;
}

}  // namespace tarq::bench
