// The parent of a program on a real console, for the terminal tests
// (terminal_engine_test.py drives the terminal): starts the program with
// the console as its standard input, output and error, as a shell would,
// keeps running itself on Ctrl+C and Ctrl+Break, and shows the program's
// exit status, all 32 bits of it, which Wine would cut to 8. With
// --read-after it then reads one line from the console and shows it, which
// shows that the console takes input again.
//
//   console_parent [--read-after] <program> [<argument>...]
//
// Shows "[status N]", then with --read-after "[reading]" and "[read TEXT]".
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "command/command_line.h"
#include "system/win32.h"
#include "text/utf16.h"

namespace {

BOOL WINAPI keepRunning(DWORD event) { return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT; }

void show(std::string_view text) {
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

std::wstring wide(std::string_view text) {
  const std::u16string converted = tarq::utf8ToUtf16(text);
  return std::wstring(converted.begin(), converted.end());
}

}  // namespace

int main() {
  std::vector<std::string> arguments =
      tarq::toolArguments(tarq::utf16ToUtf8(reinterpret_cast<const char16_t*>(GetCommandLineW())));
  const bool readAfter = !arguments.empty() && arguments.front() == "--read-after";
  if (readAfter) arguments.erase(arguments.begin());
  if (arguments.empty()) {
    std::fprintf(stderr, "usage: console_parent [--read-after] <program> [<argument>...]\n");
    return 2;
  }
  std::string commandLine;
  for (const std::string& argument : arguments) {
    if (!commandLine.empty()) commandLine += ' ';
    commandLine += tarq::quoteArgument(argument);
  }
  SetConsoleCtrlHandler(keepRunning, TRUE);

  std::wstring application = wide(arguments.front());
  std::wstring line = wide(commandLine);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                      &info)) {
    std::fprintf(stderr, "cannot start %s: error %lu\n", arguments.front().c_str(), GetLastError());
    return 2;
  }
  WaitForSingleObject(info.hProcess, INFINITE);
  DWORD status = 0;
  GetExitCodeProcess(info.hProcess, &status);
  show("\r\n[status " + std::to_string(status) + "]\r\n");
  if (readAfter) {
    show("[reading]\r\n");
    char buffer[256];
    DWORD got = 0;
    std::string text;
    if (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &got, nullptr)) text.assign(buffer, got);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    show("[read " + text + "]\r\n");
  }
  return 0;
}
