#include "system/fatal.h"

namespace tarq {

std::string fatalLine(std::string_view format, std::string_view argument) {
  std::string line = "tarq-docker-proxy: ";
  const std::size_t placeholder = format.find("%v");
  if (placeholder == std::string_view::npos) {
    line.append(format);
  } else {
    line.append(format.substr(0, placeholder));
    line.append(argument);
    line.append(format.substr(placeholder + 2));
  }
  line.push_back('\n');
  return line;
}

}  // namespace tarq
