// Times the proxy's output path on the Windows side, as whole processes
// on the same bytes in one run: the stand-in docker.exe alone, a minimal
// relay of it (the floor for passing output through), and the proxy
// running it, each writing to NUL; once with a JSON report that the proxy
// translates, once with as many bytes of plain text. For the proxy it also
// gives the time from docker.exe's exit to its own, and its peak working
// set.
//
//   wine_output_bench PROXY STAND-IN RELAY REPORT [RUNS]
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

// One whole process: standard input and output on NUL, standard error
// inherited. exitTimeFile, when given, is where the stand-in notes its exit.
runFigures runOnce(const std::string& program, const std::string& argument, const std::string& exitTimeFile) {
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
  if (!exitTimeFile.empty()) {
    if (FILE* file = _wfopen(wide(exitTimeFile).c_str(), L"r")) {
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

rowFigures measure(const std::string& program, const std::string& argument, int runs,
                   const std::string& exitTimeFile) {
  std::vector<double> seconds, exits, peaks;
  for (int i = 0; i < runs; ++i) {
    const runFigures run = runOnce(program, argument, exitTimeFile);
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

// Rows for one kind of output: the stand-in alone, the relay, the proxy.
void compareRows(const char* kind, const std::string& proxy, const std::string& standIn, const std::string& relay,
                 int runs, const std::string& exitTimeFile) {
  const rowFigures alone = measure(standIn, "", runs, "");
  const rowFigures floor = measure(relay, standIn, runs, "");
  setVariable("TARQ_STANDIN_EXIT_TIME", exitTimeFile);
  const rowFigures proxied = measure(proxy, "", runs, exitTimeFile);
  setVariable("TARQ_STANDIN_EXIT_TIME", "");
  std::printf("| stand-in alone, %s | %.3f s | %.2fx | |\n", kind, alone.seconds, alone.seconds / floor.seconds);
  std::printf("| minimal relay, %s | %.3f s | 1.00x | |\n", kind, floor.seconds);
  std::printf("| the proxy, %s | %.3f s | %.2fx | exit to exit %.0f ms, peak working set %.0f MB |\n", kind,
              proxied.seconds, proxied.seconds / floor.seconds, proxied.exitToExit * 1e3, proxied.peakMB);
}

}  // namespace

int main() {
  int count = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
  if (argv == nullptr || count < 5) {
    std::fprintf(stderr, "usage: wine_output_bench PROXY STAND-IN RELAY REPORT [RUNS]\n");
    return 2;
  }
  auto argument = [&](int i) { return windowsPath(tarq::utf16ToUtf8(reinterpret_cast<const char16_t*>(argv[i]))); };
  const std::string proxy = argument(1), standInSource = argument(2), relay = argument(3), report = argument(4);
  const int runs = count > 5 ? std::max(1, _wtoi(argv[5])) : 5;

  // The stand-in as docker.exe in a folder of its own, found through PATH.
  wchar_t temp[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
  const std::string folder = tarq::utf16ToUtf8(std::u16string(reinterpret_cast<const char16_t*>(temp), length)) +
                             "tarq-bench-" + std::to_string(GetCurrentProcessId());
  CreateDirectoryW(wide(folder).c_str(), nullptr);
  const std::string standIn = folder + "\\docker.exe";
  CopyFileW(wide(standInSource).c_str(), wide(standIn).c_str(), FALSE);
  setVariable("PATH", folder);
  setVariable("TARQ_DOCKER_PROXY_CONFIG", R"({"image":"example/report:1","root":"C:\\proj"})");
  const std::string exitTimeFile = folder + "\\exit-time.txt";

  const std::uint64_t size = fileSize(report);
  std::printf("Under Wine: %.1f MB on each row, output to NUL, median of %d runs\n\n", static_cast<double>(size) / 1e6,
              runs);
  std::printf("| run | time | against the relay | |\n|---|---|---|---|\n");
  setVariable("TARQ_STANDIN_STDOUT", report);
  compareRows("JSON report", proxy, standIn, relay, runs, exitTimeFile);
  setVariable("TARQ_STANDIN_STDOUT", "");
  setVariable("TARQ_STANDIN_STDOUT_SIZE", std::to_string(size));
  compareRows("plain text", proxy, standIn, relay, runs, exitTimeFile);

  DeleteFileW(wide(standIn).c_str());
  DeleteFileW(wide(exitTimeFile).c_str());
  RemoveDirectoryW(wide(folder).c_str());
  return 0;
}
