// Times the proxy's output path on the Windows side, as whole processes
// on the same bytes in one run: the stand-in docker.exe alone, a minimal
// relay of it (the floor for passing output through), and the proxy
// running it, each writing to NUL; once with a JSON report that the proxy
// translates, once with as many bytes of plain text, and, given TEXT, with
// compiler-like text that the proxy translates by translateText, on
// standard output and on standard error. For the proxy it also gives the
// time from docker.exe's exit to its own, and its peak working set.
//
//   wine_output_bench PROXY STAND-IN RELAY REPORT [RUNS] [TEXT]
//
// Paths may be host paths; Wine shows the host's root as Z:.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "system/win32.h"
// After <windows.h>, which they need.
#include <psapi.h>
#include <shellapi.h>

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

struct runFigures {
  double seconds = 0;
  double exitToExit = -1;  // seconds from the stand-in's exit to the process's end
  double peakMB = 0;
};

// What one row runs: the stand-in's script is in the environment.
struct rowRun {
  std::string program;
  std::vector<std::string> arguments;
  std::string exitTimeFile;  // where the stand-in notes its exit, when given
  bool errorToNul = false;   // standard error on NUL too, else inherited
};

// One whole process: standard input and output on NUL, standard error
// inherited or on NUL.
runFigures runOnce(const rowRun& row) {
  const std::string& program = row.program;
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  const HANDLE nul = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                 OPEN_EXISTING, 0, nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nul;
  startup.hStdOutput = nul;
  startup.hStdError = row.errorToNul ? nul : GetStdHandle(STD_ERROR_HANDLE);
  std::wstring commandLine = L"\"" + wide(program) + L"\"";
  for (const std::string& argument : row.arguments) commandLine += L" \"" + wide(argument) + L"\"";
  PROCESS_INFORMATION info{};
  runFigures figures;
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
  SIZE_T peak = 0;
  do {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (GetProcessMemoryInfo(info.hProcess, &counters, sizeof counters)) peak = std::max(peak, counters.PeakWorkingSetSize);
  } while (WaitForSingleObject(info.hProcess, 50) == WAIT_TIMEOUT);
  const double end = now();
  DWORD status = 1;
  GetExitCodeProcess(info.hProcess, &status);
  CloseHandle(info.hProcess);
  CloseHandle(nul);
  if (status != 0) {
    std::fprintf(stderr, "%s ended with status %lu\n", program.c_str(), status);
    std::exit(1);
  }
  figures.seconds = end - start;
  figures.peakMB = static_cast<double>(peak) / 1e6;
  if (!row.exitTimeFile.empty()) {
    if (FILE* file = _wfopen(wide(row.exitTimeFile).c_str(), L"r")) {
      double standInExit = 0;
      if (std::fscanf(file, "%lf", &standInExit) == 1) figures.exitToExit = end - standInExit;
      std::fclose(file);
    }
  }
  return figures;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

struct rowFigures {
  double seconds, exitToExit, peakMB;
};

rowFigures measure(const rowRun& row, int runs) {
  std::vector<double> seconds, exits, peaks;
  for (int i = 0; i < runs; ++i) {
    const runFigures run = runOnce(row);
    seconds.push_back(run.seconds);
    exits.push_back(run.exitToExit);
    peaks.push_back(run.peakMB);
  }
  return {median(seconds), median(exits), median(peaks)};
}

void setVariable(const std::string& name, const std::string& value) {
  SetEnvironmentVariableW(wide(name).c_str(), value.empty() ? nullptr : wide(value).c_str());
}

std::uint64_t fileSize(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(wide(path).c_str(), GetFileExInfoStandard, &data)) return 0;
  return (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
}

// One kind of output, on standard output or standard error, and how the
// proxy is run on it.
struct comparison {
  const char* kind;
  bool onError = false;
  std::string config;                 // for the proxy
  std::vector<std::string> arguments;  // for the proxy
};

const char* baseConfig = R"({"image":"example/report:1","root":"C:\\proj")";

// Rows for one kind of output: the stand-in alone, the relay, the proxy.
void compareRows(const comparison& c, const std::string& proxy, const std::string& standIn, const std::string& relay,
                 int runs, const std::string& exitTimeFile) {
  const rowFigures alone = measure({standIn, {}, "", c.onError}, runs);
  std::vector<std::string> relayArguments{standIn};
  if (c.onError) relayArguments.insert(relayArguments.begin(), "--stderr");
  const rowFigures floor = measure({relay, relayArguments, "", c.onError}, runs);
  setVariable("TARQ_DOCKER_PROXY_CONFIG", c.config);
  setVariable("TARQ_STANDIN_EXIT_TIME", exitTimeFile);
  const rowFigures proxied = measure({proxy, c.arguments, exitTimeFile, c.onError}, runs);
  setVariable("TARQ_STANDIN_EXIT_TIME", "");
  std::printf("| stand-in alone, %s | %.3f s | %.2fx | |\n", c.kind, alone.seconds, alone.seconds / floor.seconds);
  std::printf("| minimal relay, %s | %.3f s | 1.00x | |\n", c.kind, floor.seconds);
  std::printf("| the proxy, %s | %.3f s | %.2fx | exit to exit %.0f ms, peak working set %.0f MB |\n", c.kind,
              proxied.seconds, proxied.seconds / floor.seconds, proxied.exitToExit * 1e3, proxied.peakMB);
  std::fflush(stdout);
}

}  // namespace

int main() {
  int count = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
  if (argv == nullptr || count < 5) {
    std::fprintf(stderr, "usage: wine_output_bench PROXY STAND-IN RELAY REPORT [RUNS] [TEXT]\n");
    return 2;
  }
  auto argument = [&](int i) { return windowsPath(tarq::utf16ToUtf8(reinterpret_cast<const char16_t*>(argv[i]))); };
  const std::string proxy = argument(1), standInSource = argument(2), relay = argument(3), report = argument(4);
  const int runs = count > 5 ? std::max(1, _wtoi(argv[5])) : 5;
  const std::string text = count > 6 ? argument(6) : std::string();

  // The stand-in as docker.exe in a folder of its own, found through PATH.
  wchar_t temp[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
  const std::string folder = tarq::utf16ToUtf8(std::u16string(reinterpret_cast<const char16_t*>(temp), length)) +
                             "tarq-bench-" + std::to_string(GetCurrentProcessId());
  CreateDirectoryW(wide(folder).c_str(), nullptr);
  const std::string standIn = folder + "\\docker.exe";
  CopyFileW(wide(standInSource).c_str(), wide(standIn).c_str(), FALSE);
  setVariable("PATH", folder);
  const std::string exitTimeFile = folder + "\\exit-time.txt";
  const std::string plain = std::string(baseConfig) + "}";

  const std::uint64_t size = fileSize(report);
  std::printf("Under Wine: %.1f MB on each row, output to NUL, median of %d runs\n\n", static_cast<double>(size) / 1e6,
              runs);
  std::printf("| run | time | against the relay | |\n|---|---|---|---|\n");
  setVariable("TARQ_STANDIN_STDOUT", report);
  compareRows({"JSON report", false, plain, {}}, proxy, standIn, relay, runs, exitTimeFile);
  setVariable("TARQ_STANDIN_STDOUT", "");
  setVariable("TARQ_STANDIN_STDOUT_SIZE", std::to_string(size));
  compareRows({"plain text", false, plain, {}}, proxy, standIn, relay, runs, exitTimeFile);
  setVariable("TARQ_STANDIN_STDOUT_SIZE", "");
  if (!text.empty()) {
    // The text names /tarq-host/1 as well: an argument outside the root mounts it.
    const std::vector<std::string> added{"D:\\shared\\lib\\x.h"};
    setVariable("TARQ_STANDIN_STDOUT", text);
    compareRows({"compiler text on stdout, translateText", false,
                 std::string(baseConfig) + R"(,"translateText":["stdout"]})", added},
                proxy, standIn, relay, runs, exitTimeFile);
    setVariable("TARQ_STANDIN_STDOUT", "");
    setVariable("TARQ_STANDIN_STDERR", text);
    compareRows({"compiler text on stderr, translateText", true,
                 std::string(baseConfig) + R"(,"translateText":["stderr"]})", added},
                proxy, standIn, relay, runs, exitTimeFile);
    setVariable("TARQ_STANDIN_STDERR", "");
  }

  DeleteFileW(wide(standIn).c_str());
  DeleteFileW(wide(exitTimeFile).c_str());
  RemoveDirectoryW(wide(folder).c_str());
  return 0;
}
