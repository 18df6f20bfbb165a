#pragma once
// The one way in which the proxy ends on a failure of its own.
#include <string>
#include <string_view>

namespace tarq {

// The format with its "%v" filled by the argument. The argument is inserted
// as it is, never read as a format.
std::string fatalMessage(std::string_view format, std::string_view argument);

// "tarq-docker-proxy: ", the message and a line feed: the form of every line
// the proxy writes of its own, its warnings included.
std::string messageLine(std::string_view message);

// The line fatal writes: messageLine of fatalMessage.
std::string fatalLine(std::string_view format, std::string_view argument);

// Writes fatalLine to standard error in one write and exits with status 1.
[[noreturn]] void fatal(std::string_view format, std::string_view argument = {});

}  // namespace tarq
