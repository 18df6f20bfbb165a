/*
 * Runs the proxy in the background and follows the processes of that run by id. A test starts the
 * run, polls for a file holding a process id, turns the id into a handle and waits on that handle.
 * An id can be reused once its process is gone, so openRunningProcess checks the program before
 * handing out a handle, which millisecondsUntilEnd then closes.
 */
#include "process_harness.h"

#include <chrono>

// After <windows.h>, which it needs.
#include <tlhelp32.h>

namespace tarq::e2e {

std::future<proxyResult> runProxyInBackground(proxyRun run) {
  // The future comes from std::async, so destroying it blocks until the run has ended, also when a
  // test leaves early.
  return std::async(std::launch::async, [run = std::move(run)] { return runProxy(run); });
}

std::optional<std::string> waitForFile(const std::string& path, const std::future<proxyResult>& run) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (std::chrono::steady_clock::now() < limit) {
    if (std::optional<std::string> bytes = readFile(path)) return bytes;
    // This wait is also the pause between polls. The last read catches a file created after the
    // read above but before the run ended.
    if (run.wait_for(std::chrono::milliseconds(20)) == std::future_status::ready) return readFile(path);
  }
  return std::nullopt;
}

std::optional<DWORD> processIdIn(const std::optional<std::string>& text) {
  if (!text || text->empty() || text->find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  return static_cast<DWORD>(std::stoul(*text));
}

std::optional<DWORD> parentProcessId(DWORD id) {
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return std::nullopt;
  std::optional<DWORD> parent;
  PROCESSENTRY32W entry{};
  // Process32FirstW fails unless the size is set first.
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more && !parent; more = Process32NextW(snapshot, &entry)) {
    if (entry.th32ProcessID == id) parent = entry.th32ParentProcessID;
  }
  CloseHandle(snapshot);
  return parent;
}

HANDLE openRunningProcess(DWORD id, const std::string& program) {
  const HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);
  if (process == nullptr) return nullptr;
  wchar_t image[MAX_PATH * 4];
  DWORD length = MAX_PATH * 4;
  const bool same =
      QueryFullProcessImageNameW(process, 0, image, &length) &&
      CompareStringOrdinal(image, static_cast<int>(length), wide(program).c_str(), -1, TRUE) == CSTR_EQUAL;
  // An ended process can still be opened while another handle to it exists; a zero wait that times
  // out shows it is running.
  if (same && WaitForSingleObject(process, 0) == WAIT_TIMEOUT) return process;
  CloseHandle(process);
  return nullptr;
}

std::optional<double> millisecondsUntilEnd(HANDLE process) {
  const auto start = std::chrono::steady_clock::now();
  const bool ended = WaitForSingleObject(process, 30000) == WAIT_OBJECT_0;
  const std::chrono::duration<double, std::milli> waited = std::chrono::steady_clock::now() - start;
  if (!ended) {
    TerminateProcess(process, 1);
    // TerminateProcess returns before the process is gone, hence the second wait.
    WaitForSingleObject(process, 30000);
  }
  CloseHandle(process);
  return ended ? std::optional<double>(waited.count()) : std::nullopt;
}

bool endsSoon(DWORD id, const std::string& program) {
  const HANDLE process = openRunningProcess(id, program);
  return process == nullptr || millisecondsUntilEnd(process).has_value();
}

}  // namespace tarq::e2e
