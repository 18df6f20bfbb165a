#include "console_harness.h"

namespace tarq::e2e {
namespace {

BOOL WINAPI keepRunning(DWORD event) { return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT; }

bool hasConsole() {
  DWORD id = 0;
  return GetConsoleProcessList(&id, 1) != 0;
}

struct screenBuffer {
  HANDLE handle = INVALID_HANDLE_VALUE;
  std::string problem;
};

// A new buffer starts blank with its cursor at the top, and holds nothing
// but what the proxy writes; it need not be the one the terminal shows.
screenBuffer makeScreenBuffer() {
  const HANDLE buffer = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                  nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
  if (buffer == INVALID_HANDLE_VALUE) {
    return {buffer, "CreateConsoleScreenBuffer failed with error " + std::to_string(GetLastError())};
  }
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(buffer, &info) || info.dwSize.X <= 0 || info.dwSize.Y <= 0) {
    CloseHandle(buffer);
    return {INVALID_HANDLE_VALUE, "the console's screen buffers have no cells (a console without a terminal)"};
  }
  return {buffer, {}};
}

std::string screenText(HANDLE buffer) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(buffer, &info)) return "(screen buffer unreadable)";
  std::string text;
  std::wstring row(static_cast<std::size_t>(info.dwSize.X), L' ');
  for (SHORT y = 0; y <= info.dwCursorPosition.Y; ++y) {
    DWORD read = 0;
    // A double-width character fills two cells but comes back once.
    ReadConsoleOutputCharacterW(buffer, row.data(), static_cast<DWORD>(row.size()), COORD{0, y}, &read);
    std::wstring_view cells(row.data(), read);
    cells = cells.substr(0, cells.find_last_not_of(L' ') + 1);
    if (y > 0) text.push_back('\n');
    text += narrow(cells);
  }
  return text;
}

}  // namespace

std::string consoleProblem() {
  if (hasConsole()) return {};
  // A program started without a console may still hold a handle that stands
  // for none; only after FreeConsole does AllocConsole give a real one.
  FreeConsole();
  if (!AllocConsole()) return "no console, and AllocConsole failed with error " + std::to_string(GetLastError());
  return hasConsole() ? std::string() : "no console, even after AllocConsole";
}

void keepRunningOnInterrupt() { SetConsoleCtrlHandler(keepRunning, TRUE); }

bool sendConsoleEvent(DWORD event) { return GenerateConsoleCtrlEvent(event, 0) != 0; }

HANDLE consoleInput() {
  return CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                     OPEN_EXISTING, 0, nullptr);
}

consoleRun runProxyOnConsole(proxyRun run, consoleStream stream) {
  const screenBuffer screen = makeScreenBuffer();
  if (!screen.problem.empty()) return {screen.problem, {}, {}};
  if (stream != consoleStream::error) run.standardOutput = screen.handle;
  if (stream != consoleStream::output) run.standardError = screen.handle;
  consoleRun done;
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (GetConsoleScreenBufferInfo(screen.handle, &info)) {
    done.columns = info.srWindow.Right - info.srWindow.Left + 1;
    done.lines = info.srWindow.Bottom - info.srWindow.Top + 1;
  }
  done.result = runProxy(run);
  done.shown = screenText(screen.handle);
  CloseHandle(screen.handle);
  return done;
}

}  // namespace tarq::e2e
