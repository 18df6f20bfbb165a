#pragma once
// The one way in which the proxy ends on a failure of its own.
#include <string>
#include <string_view>

namespace tarq {

// "tarq-docker-proxy: ", the format with its "%v" filled by the argument, and
// a line feed. The argument is inserted as it is, never read as a format.
std::string fatalLine(std::string_view format, std::string_view argument);

// Writes fatalLine to standard error in one write and exits with status 1.
[[noreturn]] void fatal(std::string_view format, std::string_view argument = {});

}  // namespace tarq
