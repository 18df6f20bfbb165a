// docker.exe for the development machine: hands its argument vector to the
// podman bridge service (bridge_service.py) over loopback TCP and relays
// standard input, standard output, standard error and the exit status. Wine
// gives a Linux program started from here neither our pipes nor a faithful
// exit status, hence the socket. Development tooling only, never shipped.
//
//   TARQ_PODMAN_BRIDGE_PORT   the service's port on 127.0.0.1
//   TARQ_PODMAN_BRIDGE_TOKEN  the token of this run, which the service checks
//
// The frames are described in bridge_service.py.
#include <cstdint>
#include <cstdio>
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
#include "text/utf16.h"

namespace {

using namespace tarq;

constexpr std::uint32_t bridgeFailureStatus = 125;  // what docker.exe uses for its own errors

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
  ExitProcess(bridgeFailureStatus);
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

bool sendFrame(SOCKET sock, char kind, std::string_view payload) {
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

// Every field ends with a NUL; a Windows command line cannot hold one.
std::string helloPayload(const std::string& token) {
  std::string payload = token + '\0' + currentFolder() + '\0';
  const std::u16string commandLine(reinterpret_cast<const char16_t*>(GetCommandLineW()));
  for (const std::string& argument : toolArguments(utf16ToUtf8(commandLine))) payload += argument + '\0';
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

// Runs on its own thread: when the run ends first, the process exits with
// this thread still blocked on input nobody needs.
void relayInput(SOCKET sock) {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  std::vector<char> buffer(1 << 16);
  DWORD got = 0;
  while (input != nullptr && input != INVALID_HANDLE_VALUE &&
         ReadFile(input, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr) && got > 0) {
    if (!sendFrame(sock, 'I', std::string_view(buffer.data(), got))) return;
  }
  sendFrame(sock, 'E', {});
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
  const std::uint16_t port = servicePort();
  const std::optional<std::string> token = variable(L"TARQ_PODMAN_BRIDGE_TOKEN");
  if (!token || token->empty()) failBridge("TARQ_PODMAN_BRIDGE_TOKEN is not set");
  const SOCKET sock = connectToService(port);
  if (!sendFrame(sock, 'H', helloPayload(*token))) failBridge("cannot send the run to the service");
  std::thread(relayInput, sock).detach();
  ExitProcess(relayOutput(sock));
}
