#pragma once
// Where the configuration's text comes from: a program file NAME.exe reads
// NAME.exe.json beside it when anything by that name exists, and otherwise
// TARQ_DOCKER_PROXY_CONFIG, as the stock program always does. A copy of the
// proxy can so stand for a tool under the tool's own name.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tarq {

// The text for loadConfig and its source, or the fatal message that ends the
// run before the text is decoded.
struct configText {
  bool ok = false;
  std::string text;      // UTF-8
  std::string fileName;  // the file's path; empty when the text is the variable's
  std::string message;   // when !ok: the whole message, naming the file
  std::string lookedFor = {};  // with the variable's text: the file that was not there
};

// A configuration is a few hundred bytes; a file over this is refused.
inline constexpr std::size_t configFileLimit = std::size_t{1} << 20;

// NAME.exe.json for the program file NAME.exe.
std::string configFileName(std::string_view programPath);

// The text of a configuration file's bytes: UTF-8 with or without a byte
// order mark, as Notepad writes it, or UTF-16 little-endian with its byte
// order mark, as Windows PowerShell 5 does. Every other form, and a file
// over configFileLimit, is refused with a message that names the file.
configText decodeConfigFile(std::string_view fileName, std::string_view bytes);

// The message for a file that exists but could not be read, and why.
configText unreadableConfigFile(std::string_view fileName, std::string_view reason);

// The text when no file lies beside the program: the variable's value (an
// absent variable reads as empty, so the stock program keeps the variable's
// message). A copy under another name, with neither its file nor the
// variable, says what was looked for instead: its user most likely meant the
// file and never heard of the variable.
configText configFromVariable(std::string_view programPath, const std::optional<std::string>& variable);

// The whole step, on Windows: the file beside the running program when
// anything by that name exists (the variable is then not read), else the
// variable. Implemented in config_file_win32.cpp.
configText readConfigText();

}  // namespace tarq
