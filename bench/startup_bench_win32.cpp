// Times start-up under Wine: whole runs with a tiny output (16 bytes), so
// that starting the processes is nearly all there is. Rows: the stand-in
// docker.exe alone, a minimal relay of it (the floor), the proxy with the
// configuration in the variable (no file beside it: one look for the file,
// then everything as before), a copy named lint.exe with lint.exe.json
// beside it, and, when given, another build of the proxy to compare with.
// The rows take turns, round after round, so that a slow spell of the
// machine falls on all of them alike. Whole runs under Wine vary by far more
// than the look for the file can cost, so that look is also timed by itself,
// in this process: the program's path and the file beside it, absent and
// present.
//
//   startup_bench PROXY STAND-IN RELAY [ROUNDS] [OTHER-PROXY]
//
// Paths may be host paths; Wine shows the host's root as Z:.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "system/win32.h"
// After <windows.h>, which it needs.
#include <shellapi.h>

#include "config/config_file.h"
#include "system/program_file.h"
#include "text/utf16.h"

namespace {

std::wstring wide(const std::string& text) {
  const std::u16string converted = tarq::utf8ToUtf16(text);
  return std::wstring(converted.begin(), converted.end());
}

std::string windowsPath(std::string path) {
  if (path.starts_with("/")) path.insert(0, "Z:");
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

double now() {
  LARGE_INTEGER count, frequency;
  QueryPerformanceCounter(&count);
  QueryPerformanceFrequency(&frequency);
  return static_cast<double>(count.QuadPart) / static_cast<double>(frequency.QuadPart);
}

void copyProgram(const std::string& from, const std::string& to) {
  if (!CopyFileW(wide(from).c_str(), wide(to).c_str(), FALSE)) {
    std::fprintf(stderr, "cannot copy %s to %s: %lu\n", from.c_str(), to.c_str(), GetLastError());
    std::exit(1);
  }
}

void writeText(const std::string& path, const std::string& text) {
  const HANDLE file = CreateFileW(wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written = 0;
  WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(file);
}

// One whole run, standard input and output on NUL; seconds from the start
// to the end of the process.
double runOnce(const std::string& program, const std::string& argument) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  const HANDLE nul = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                 OPEN_EXISTING, 0, nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nul;
  startup.hStdOutput = nul;
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  std::wstring commandLine = L"\"" + wide(program) + L"\"";
  if (!argument.empty()) commandLine += L" \"" + wide(argument) + L"\"";
  PROCESS_INFORMATION info{};
  const double start = now();
  // Under a loaded Wine, process creation has been seen to fail once with
  // ERROR_INTERNAL_ERROR; the same call then succeeds.
  BOOL created = FALSE;
  for (int attempt = 0; attempt < 3 && !created; ++attempt) {
    created = CreateProcessW(wide(program).c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                             &startup, &info);
    if (!created && GetLastError() != ERROR_INTERNAL_ERROR) break;
  }
  if (!created) {
    std::fprintf(stderr, "cannot start %s: %lu\n", program.c_str(), GetLastError());
    std::exit(1);
  }
  CloseHandle(info.hThread);
  WaitForSingleObject(info.hProcess, INFINITE);
  const double seconds = now() - start;
  DWORD status = 1;
  GetExitCodeProcess(info.hProcess, &status);
  CloseHandle(info.hProcess);
  CloseHandle(nul);
  if (status != 0) {
    std::fprintf(stderr, "%s ended with status %lu\n", program.c_str(), status);
    std::exit(1);
  }
  return seconds;
}

struct row {
  std::string name, program, argument;
  std::vector<double> seconds = {};
};

// The value below which the given share of the sorted values lies.
double quantile(const std::vector<double>& sorted, double share) {
  return sorted[static_cast<std::size_t>(share * static_cast<double>(sorted.size() - 1) + 0.5)];
}

// Microseconds per look for the configuration file beside a program: its
// own path, then the file, read and decoded when it is there.
double lookMicroseconds(const std::string& fileName, int count) {
  const double start = now();
  for (int i = 0; i < count; ++i) {
    const tarq::programPathResult program = tarq::programPath();
    const tarq::fileContents file = tarq::readFileIfPresent(fileName, tarq::configFileLimit);
    if (!program.ok || file.outcome == tarq::fileLookup::failed) std::exit(1);
    if (file.outcome == tarq::fileLookup::read && !tarq::decodeConfigFile(fileName, file.bytes).ok) std::exit(1);
  }
  return (now() - start) / count * 1e6;
}

}  // namespace

int main() {
  int count = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
  if (argv == nullptr || count < 4) {
    std::fprintf(stderr, "usage: startup_bench PROXY STAND-IN RELAY [ROUNDS] [OTHER-PROXY]\n");
    return 2;
  }
  auto argument = [&](int i) { return windowsPath(tarq::utf16ToUtf8(reinterpret_cast<const char16_t*>(argv[i]))); };
  const std::string proxySource = argument(1), standInSource = argument(2), relay = argument(3);
  const int rounds = count > 4 ? std::max(1, _wtoi(argv[4])) : 100;

  // Everything in one fresh folder, on the search path: the stand-in as
  // docker.exe, the proxy under its own name with no file beside it, and the
  // copy lint.exe with lint.exe.json.
  wchar_t temp[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
  const std::string folder = tarq::utf16ToUtf8(std::u16string(reinterpret_cast<const char16_t*>(temp), length)) +
                             "tarq-startup-" + std::to_string(GetCurrentProcessId());
  CreateDirectoryW(wide(folder).c_str(), nullptr);
  const std::string standIn = folder + "\\docker.exe", proxy = folder + "\\tarq-docker-proxy.exe",
                    lint = folder + "\\lint.exe";
  copyProgram(standInSource, standIn);
  copyProgram(proxySource, proxy);
  copyProgram(proxySource, lint);
  const std::string config = R"({"image":"example/tool:1","root":"C:\\proj"})";
  writeText(lint + ".json", config);
  SetEnvironmentVariableW(L"PATH", wide(folder).c_str());
  SetEnvironmentVariableW(L"TARQ_DOCKER_PROXY_CONFIG", wide(config).c_str());
  SetEnvironmentVariableW(L"TARQ_STANDIN_STDOUT_SIZE", L"16");

  std::vector<row> rows = {{"stand-in docker.exe alone", standIn, ""},
                           {"minimal relay", relay, standIn},
                           {"the proxy, configuration in the variable (no file beside it)", proxy, ""},
                           {"lint.exe, configuration in lint.exe.json beside it", lint, ""}};
  std::string other;
  if (count > 5) {
    other = folder + "\\other";
    CreateDirectoryW(wide(other).c_str(), nullptr);
    copyProgram(argument(5), other + "\\tarq-docker-proxy.exe");
    rows.push_back({"the other proxy given, configuration in the variable", other + "\\tarq-docker-proxy.exe", ""});
  }
  for (row& r : rows) runOnce(r.program, r.argument);  // warm the file cache
  for (int round = 0; round < rounds; ++round) {
    for (row& r : rows) r.seconds.push_back(runOnce(r.program, r.argument));
  }

  std::printf("Start-up under Wine: 16 bytes of output to NUL, %d rounds, the rows taking turns\n\n", rounds);
  std::printf("| run | median | middle half | against the relay |\n|---|---|---|---|\n");
  for (row& r : rows) std::sort(r.seconds.begin(), r.seconds.end());
  const double relayMedian = quantile(rows[1].seconds, 0.5);
  for (const row& r : rows) {
    const double median = quantile(r.seconds, 0.5);
    std::printf("| %s | %.1f ms | %.1f–%.1f ms | %.2fx |\n", r.name.c_str(), median * 1e3,
                quantile(r.seconds, 0.25) * 1e3, quantile(r.seconds, 0.75) * 1e3, median / relayMedian);
  }

  const int looks = 20 * rounds;
  std::printf("\nThe look for the file by itself, in one process, %d times: %.0f µs with no file, %.0f µs with a "
              "file read and decoded\n",
              looks, lookMicroseconds(proxy + ".json", looks), lookMicroseconds(lint + ".json", looks));

  for (const std::string& path : {standIn, proxy, lint, lint + ".json"}) DeleteFileW(wide(path).c_str());
  if (!other.empty()) {
    DeleteFileW(wide(other + "\\tarq-docker-proxy.exe").c_str());
    RemoveDirectoryW(wide(other).c_str());
  }
  RemoveDirectoryW(wide(folder).c_str());
  return 0;
}
