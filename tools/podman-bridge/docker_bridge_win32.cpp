// docker.exe for the development machine: hands its argument vector to the
// podman bridge service (bridge_service.py) over loopback TCP and relays
// standard input, standard output, standard error and the exit status. Wine
// gives a Linux program started from here neither our pipes nor a faithful
// exit status, hence the socket. Development tooling only, never shipped.
//
// It takes "docker run"'s -i, -t and --sig-proxy as docker.exe does
// (run_options.h):
// - Without -i, standard input is not read.
// - Ctrl+C and Ctrl+Break (--sig-proxy, on by default) become SIGINT for the
//   container's first process, and the run goes on to the container's own
//   end and status.
// - With -t the service runs podman on a pseudo-terminal: the tool's
//   standard error comes with its standard output, and podman's own
//   messages stay on standard error. With -i as well, standard input must be
//   a console (else docker's message and status 1); it is read raw, so
//   Ctrl+C reaches the tool through its terminal as a byte (under Wine, from
//   the event), and its mode is restored however the run ends. Ctrl+Break
//   then restores it and ends the run at once with 0, as docker.exe's
//   handler does. A console as standard output gives the terminal its
//   window's size, followed as it changes.
//
//   TARQ_PODMAN_BRIDGE_PORT   the service's port on 127.0.0.1
//   TARQ_PODMAN_BRIDGE_TOKEN  the token of this run, which the service checks
//
// The frames are described in bridge_service.py.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "system/win32.h"
// After <windows.h>; WIN32_LEAN_AND_MEAN keeps the old winsock.h out.
#include <winsock2.h>
#include <ws2tcpip.h>

#include "command/command_line.h"
#include "run_options.h"
#include "text/utf16.h"

namespace {

using namespace tarq;

constexpr std::uint32_t bridgeFailureStatus = 125;  // what docker.exe uses for its own errors
constexpr std::uint32_t plainErrorStatus = 1;       // docker.exe's status for an error without one of its own
constexpr std::string_view notATerminal =
    "the input device is not a TTY.  If you are using mintty, try prefixing the command with 'winpty'\n";

// What the console control handler and the relaying threads share with the
// main thread; the flags are set before the handler and the threads start.
SOCKET serviceSocket = INVALID_SOCKET;
std::mutex sendLock;  // one frame at a time
bool proxySignals = false;
bool rawInput = false;

// A console's mode as it was before the run changed it.
struct savedMode {
  HANDLE handle = nullptr;
  DWORD mode = 0;
  bool saved = false;
};
savedMode inputMode, outputMode;

// The input thread's console read: one left pending has to be completed
// before the process ends (completePendingRead).
enum class consoleRead { idle, pending, ended };
std::atomic<consoleRead> readState = consoleRead::idle;
std::atomic<bool> pendingReadReturned = false;

[[noreturn]] void endRun(std::uint32_t status);

std::optional<std::string> variable(const wchar_t* name) {
  std::vector<wchar_t> buffer(32768);
  SetLastError(0);
  const DWORD length = GetEnvironmentVariableW(name, buffer.data(), static_cast<DWORD>(buffer.size()));
  if (length == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
  if (length >= buffer.size()) return std::nullopt;
  return utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(buffer.data()), length));
}

std::string currentFolder() {
  std::vector<wchar_t> buffer(32768);
  const DWORD length = GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data());
  if (length == 0 || length >= buffer.size()) return {};
  return utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(buffer.data()), length));
}

void writeAll(HANDLE handle, std::string_view data) {
  while (!data.empty() && handle != nullptr && handle != INVALID_HANDLE_VALUE) {
    DWORD written = 0;
    if (!WriteFile(handle, data.data(), static_cast<DWORD>(data.size()), &written, nullptr) || written == 0) return;
    data.remove_prefix(written);
  }
}

[[noreturn]] void failBridge(std::string_view message) {
  writeAll(GetStdHandle(STD_ERROR_HANDLE), "docker.exe (podman bridge): " + std::string(message) + "\n");
  endRun(bridgeFailureStatus);
}

bool isConsole(HANDLE handle) {
  DWORD mode = 0;
  return GetConsoleMode(handle, &mode) != 0;
}

// docker.exe's raw input (moby/term's MakeRaw): no line input, echo,
// processed input (Ctrl+C is then a byte), mouse or window events; virtual
// terminal input where the console has it.
void makeInputRaw(HANDLE input) {
  DWORD mode = 0;
  if (!GetConsoleMode(input, &mode)) return;
  inputMode = {input, mode, true};
  DWORD raw = mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT | ENABLE_LINE_INPUT | ENABLE_MOUSE_INPUT |
                                         ENABLE_WINDOW_INPUT | ENABLE_PROCESSED_INPUT);
  raw |= ENABLE_EXTENDED_FLAGS | ENABLE_INSERT_MODE | ENABLE_QUICK_EDIT_MODE;
  if (!SetConsoleMode(input, raw | ENABLE_VIRTUAL_TERMINAL_INPUT)) SetConsoleMode(input, raw);
}

// And its raw output: escape sequences shown as what they mean, and line
// feeds left as they come, as the terminal sends CR LF already.
void makeOutputRaw(HANDLE output) {
  DWORD mode = 0;
  if (!GetConsoleMode(output, &mode)) return;
  outputMode = {output, mode, true};
  if (!SetConsoleMode(output, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING | DISABLE_NEWLINE_AUTO_RETURN)) {
    SetConsoleMode(output, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
  }
}

void restoreConsole() {
  for (const savedMode* saved : {&inputMode, &outputMode}) {
    if (saved->saved) SetConsoleMode(saved->handle, saved->mode);
  }
}

// Wine keeps a console read that a process leaves pending as it ends, and
// the console then gives no one its input again. So a pending read is
// completed first, by one key typed here with line input and echo off, so
// that nothing shows; what it returns is dropped.
void completePendingRead() {
  if (readState.exchange(consoleRead::ended) != consoleRead::pending) return;
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  GetConsoleMode(input, &mode);
  SetConsoleMode(input, mode & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT));
  INPUT_RECORD key[2] = {};
  for (int i = 0; i < 2; ++i) {
    key[i].EventType = KEY_EVENT;
    key[i].Event.KeyEvent.bKeyDown = i == 0;
    key[i].Event.KeyEvent.wRepeatCount = 1;
    key[i].Event.KeyEvent.wVirtualKeyCode = VK_SPACE;
    key[i].Event.KeyEvent.uChar.UnicodeChar = L' ';
  }
  DWORD written = 0;
  if (WriteConsoleInputW(input, key, 2, &written)) {
    for (int waited = 0; waited < 200 && !pendingReadReturned.load(); ++waited) Sleep(5);
  }
  SetConsoleMode(input, mode);
}

// Every end of a run after the start: the console as it was, then the exit.
[[noreturn]] void endRun(std::uint32_t status) {
  completePendingRead();
  restoreConsole();
  ExitProcess(status);
}

bool sendAll(SOCKET sock, std::string_view data) {
  while (!data.empty()) {
    const int sent = send(sock, data.data(), static_cast<int>(data.size()), 0);
    if (sent <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

bool receiveAll(SOCKET sock, char* into, std::size_t size) {
  while (size > 0) {
    const int got = recv(sock, into, static_cast<int>(size), 0);
    if (got <= 0) return false;
    into += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

// From any thread, the console control handler's included.
bool sendFrame(SOCKET sock, char kind, std::string_view payload) {
  const std::lock_guard<std::mutex> lock(sendLock);
  const auto size = static_cast<std::uint32_t>(payload.size());
  const char header[5] = {kind, static_cast<char>(size >> 24), static_cast<char>(size >> 16),
                          static_cast<char>(size >> 8), static_cast<char>(size)};
  return sendAll(sock, std::string_view(header, 5)) && sendAll(sock, payload);
}

struct frame {
  char kind = 0;
  std::string payload;
};

std::optional<frame> receiveFrame(SOCKET sock) {
  unsigned char header[5];
  if (!receiveAll(sock, reinterpret_cast<char*>(header), 5)) return std::nullopt;
  frame got{static_cast<char>(header[0]), {}};
  const std::uint32_t size = (std::uint32_t{header[1]} << 24) | (std::uint32_t{header[2]} << 16) |
                             (std::uint32_t{header[3]} << 8) | header[4];
  got.payload.resize(size);
  if (size > 0 && !receiveAll(sock, got.payload.data(), size)) return std::nullopt;
  return got;
}

std::vector<std::string> argumentVector() {
  const std::u16string commandLine(reinterpret_cast<const char16_t*>(GetCommandLineW()));
  return toolArguments(utf16ToUtf8(commandLine));
}

// Every field ends with a NUL; a Windows command line cannot hold one.
std::string helloPayload(const std::string& token, bool terminal, const std::vector<std::string>& vector) {
  std::string payload = token + '\0' + currentFolder() + '\0' + (terminal ? "tty" : "") + '\0';
  for (const std::string& argument : vector) payload += argument + '\0';
  return payload;
}

SOCKET connectToService(std::uint16_t port) {
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) failBridge("cannot start Winsock");
  const SOCKET sock = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (sock == INVALID_SOCKET) failBridge("cannot make a socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // the service listens on loopback only
  if (connect(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    failBridge("cannot reach the service on 127.0.0.1:" + std::to_string(port) + " (is it running?)");
  }
  return sock;
}

std::uint16_t servicePort() {
  const std::optional<std::string> text = variable(L"TARQ_PODMAN_BRIDGE_PORT");
  if (!text) failBridge("TARQ_PODMAN_BRIDGE_PORT is not set");
  unsigned long port = 0;
  for (char c : *text) {
    if (c < '0' || c > '9' || port > 65535) failBridge("TARQ_PODMAN_BRIDGE_PORT is not a port number");
    port = port * 10 + static_cast<unsigned long>(c - '0');
  }
  if (port == 0 || port > 65535) failBridge("TARQ_PODMAN_BRIDGE_PORT is not a port number");
  return static_cast<std::uint16_t>(port);
}

bool isHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

// One read of the console: a line, or with raw input what has been typed.
// Nothing once the run has ended, or when the console fails.
std::optional<std::u16string> readConsole(HANDLE input) {
  consoleRead idle = consoleRead::idle;
  if (!readState.compare_exchange_strong(idle, consoleRead::pending)) return std::nullopt;
  std::vector<wchar_t> buffer(8192);
  DWORD got = 0;
  const bool ok = ReadConsoleW(input, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr) != 0;
  consoleRead pending = consoleRead::pending;
  if (!readState.compare_exchange_strong(pending, consoleRead::idle)) {
    pendingReadReturned.store(true);  // the run has ended meanwhile
    return std::nullopt;
  }
  if (!ok) return std::nullopt;
  return std::u16string(reinterpret_cast<const char16_t*>(buffer.data()), got);
}

// A console is read as UTF-16 and sent as UTF-8, a character cut between
// two reads whole, as docker.exe (Go) reads one; a Ctrl+Z ends the input
// there, as in Go.
void relayConsoleInput(SOCKET sock, HANDLE input) {
  std::u16string carry;
  while (const std::optional<std::u16string> read = readConsole(input)) {
    std::u16string text = carry + *read;
    carry.clear();
    const std::size_t end = text.find(u'\x1a');
    if (end != std::u16string::npos) {
      text.resize(end);
    } else if (!text.empty() && isHighSurrogate(text.back())) {
      carry = text.substr(text.size() - 1);
      text.pop_back();
    }
    if (!text.empty() && !sendFrame(sock, 'I', utf16ToUtf8(text))) return;
    if (end != std::u16string::npos) break;
  }
  sendFrame(sock, 'E', {});
}

void relayFileInput(SOCKET sock, HANDLE input) {
  std::vector<char> buffer(1 << 16);
  DWORD got = 0;
  while (input != nullptr && input != INVALID_HANDLE_VALUE &&
         ReadFile(input, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr) && got > 0) {
    if (!sendFrame(sock, 'I', std::string_view(buffer.data(), got))) return;
  }
  sendFrame(sock, 'E', {});
}

// Runs on its own thread: when the run ends first, the process exits with
// this thread still waiting for input nobody needs.
void relayInput(SOCKET sock) {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  if (isConsole(input)) {
    relayConsoleInput(sock, input);
  } else {
    relayFileInput(sock, input);
  }
}

// Runs on its own thread: the console window's columns and rows, at the
// start and whenever they change, looked at every 250 ms as docker.exe does
// on Windows.
void followWindowSize(SOCKET sock, HANDLE output) {
  std::string last;
  for (;;) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleScreenBufferInfo(output, &info)) {
      const auto columns = static_cast<unsigned>(info.srWindow.Right - info.srWindow.Left + 1);
      const auto rows = static_cast<unsigned>(info.srWindow.Bottom - info.srWindow.Top + 1);
      const char size[4] = {static_cast<char>(columns >> 8), static_cast<char>(columns), static_cast<char>(rows >> 8),
                            static_cast<char>(rows)};
      const std::string payload(size, 4);
      if (payload != last && !sendFrame(sock, 'W', payload)) return;
      last = payload;
    }
    Sleep(250);
  }
}

// Ctrl+C and Ctrl+Break as docker.exe's handlers take them: with
// --sig-proxy, SIGINT for the container's first process while the run goes
// on; with raw input, moby/term's handler restores the console and ends the
// run at once with 0. Close, logoff and shutdown keep the system's default
// action, which ends the run (the service then stops podman).
//
// With raw input, Ctrl+C is the byte 0x03 for the tool's terminal. Wine on a
// terminal makes the key the event all the same (the terminal's SIGINT), so
// the event is taken for the key and sent as that byte.
BOOL WINAPI handleInterrupt(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  if (rawInput && event == CTRL_C_EVENT) {
    sendFrame(serviceSocket, 'I', "\x03");
    return TRUE;
  }
  if (proxySignals) sendFrame(serviceSocket, 'S', "INT");
  if (rawInput) endRun(0);
  return TRUE;
}

std::uint32_t relayOutput(SOCKET sock) {
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  while (const std::optional<frame> got = receiveFrame(sock)) {
    if (got->kind == 'O') writeAll(output, got->payload);
    if (got->kind == 'R') writeAll(error, got->payload);
    if (got->kind == 'X' && got->payload.size() == 4) {
      const auto* b = reinterpret_cast<const unsigned char*>(got->payload.data());
      return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) | b[3];
    }
  }
  failBridge("the service closed the connection before the run ended");
}

}  // namespace

int main() {
  const std::vector<std::string> vector = argumentVector();
  const bridge::runOptions options = bridge::readRunOptions(vector);
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  const bool terminal = options.run && options.terminal;
  if (terminal && options.interactive && !isConsole(input)) {
    writeAll(GetStdHandle(STD_ERROR_HANDLE), notATerminal);
    ExitProcess(plainErrorStatus);
  }
  const std::uint16_t port = servicePort();
  const std::optional<std::string> token = variable(L"TARQ_PODMAN_BRIDGE_TOKEN");
  if (!token || token->empty()) failBridge("TARQ_PODMAN_BRIDGE_TOKEN is not set");
  serviceSocket = connectToService(port);
  if (!sendFrame(serviceSocket, 'H', helloPayload(*token, terminal, vector))) {
    failBridge("cannot send the run to the service");
  }
  proxySignals = options.run && options.signalProxy;
  rawInput = terminal && options.interactive;
  if (rawInput) {
    makeInputRaw(input);
    makeOutputRaw(output);
  }
  if (proxySignals || rawInput) SetConsoleCtrlHandler(handleInterrupt, TRUE);
  if (terminal && isConsole(output)) std::thread(followWindowSize, serviceSocket, output).detach();
  if (!options.run || options.interactive) std::thread(relayInput, serviceSocket).detach();
  endRun(relayOutput(serviceSocket));
}
