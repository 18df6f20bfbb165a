/*
 * Builds the proxy's own message lines as plain text, apart from writing them.
 */
#include "system/fatal.h"

namespace tarq {

std::string fatalMessage(std::string_view format, std::string_view argument) {
  const std::size_t placeholder = format.find("%v");
  // Without a placeholder the argument is dropped.
  if (placeholder == std::string_view::npos) return std::string(format);
  std::string message(format.substr(0, placeholder));
  message.append(argument);
  // Resumes after the two characters of the first "%v"; a later one stays as text.
  message.append(format.substr(placeholder + 2));
  return message;
}

std::string messageLine(std::string_view message) {
  std::string line = "tarq-docker-proxy: ";
  line.append(message);
  line.push_back('\n');
  return line;
}

std::string fatalLine(std::string_view format, std::string_view argument) {
  return messageLine(fatalMessage(format, argument));
}

}  // namespace tarq
