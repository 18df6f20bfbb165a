// A minimal relay, the floor for passing a tool's output through: starts
// the program named by its last argument, reads its standard output (with
// --stderr, its standard error) through a pipe in reads of up to 1 MiB and
// writes each at once to its own, then exits with the program's exit
// status.
//
//   relay_floor [--stderr] PROGRAM
#include "system/win32.h"
// After <windows.h>, which it needs.
#include <shellapi.h>

#include <string>
#include <vector>

int main() {
  int count = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
  if (argv == nullptr || count < 2 || count > 3) return 2;
  const bool relayError = count == 3 && std::wstring(argv[1]) == L"--stderr";
  const wchar_t* program = argv[count - 1];
  std::wstring commandLine = L"\"" + std::wstring(program) + L"\"";
  HANDLE read = nullptr, write = nullptr;
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  if (!CreatePipe(&read, &write, &inherit, 1 << 20)) return 1;
  SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = relayError ? GetStdHandle(STD_OUTPUT_HANDLE) : write;
  startup.hStdError = relayError ? write : GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(program, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info)) {
    return 1;
  }
  CloseHandle(write);
  CloseHandle(info.hThread);
  const HANDLE out = GetStdHandle(relayError ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  std::vector<char> buffer(1 << 20);
  DWORD got = 0;
  while (ReadFile(read, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) {
    for (DWORD done = 0, written = 0; done < got; done += written) {
      if (!WriteFile(out, buffer.data() + done, got - done, &written, nullptr) || written == 0) break;
    }
  }
  WaitForSingleObject(info.hProcess, INFINITE);
  DWORD status = 1;
  GetExitCodeProcess(info.hProcess, &status);
  ExitProcess(status);
}
