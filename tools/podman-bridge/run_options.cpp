/*
 * Walks a docker argument vector from left to right and keeps the last valid value given to each
 * of three switches. readRunOptions finds the subcommand, then passes each option to the long or
 * short reader, which updates the shared runOptions and returns how many arguments to step over.
 * That count keeps an option's value from being taken for the image.
 */
#include "run_options.h"

#include <optional>
#include <string_view>

#include "command/docker_run_switches.h"

namespace tarq::bridge {
namespace {

// Go's strconv.ParseBool, with which a switch reads "=value"; nothing for a
// value it refuses (docker.exe then refuses the run).
std::optional<bool> switchValue(std::string_view text) {
  for (std::string_view yes : {"1", "t", "T", "TRUE", "true", "True"}) {
    if (text == yes) return true;
  }
  for (std::string_view no : {"0", "f", "F", "FALSE", "false", "False"}) {
    if (text == no) return false;
  }
  return std::nullopt;
}

void setSwitch(runOptions& options, std::string_view name, std::optional<bool> value) {
  // A refused value leaves the switch as it was.
  if (!value) return;
  if (name == "interactive" || name == "i") options.interactive = *value;
  if (name == "tty" || name == "t") options.terminal = *value;
  if (name == "sig-proxy") options.signalProxy = *value;
}

// "--name", "--name=value": how many arguments it spans.
std::size_t readLongOption(runOptions& options, std::string_view argument) {
  const std::string_view body = argument.substr(2);
  const std::size_t equals = body.find('=');
  const std::string_view name = body.substr(0, equals);
  if (isDockerRunLongSwitch(name)) {
    setSwitch(options, name, equals == std::string_view::npos ? true : switchValue(body.substr(equals + 1)));
    // A switch never takes the next argument: after "--tty false", "false" ends the options as the
    // image.
    return 1;
  }
  return equals == std::string_view::npos ? 2 : 1;
}

// "-it", "-t=false", "-eX", "-e X": how many arguments it spans.
std::size_t readShortOptions(runOptions& options, std::string_view argument) {
  for (std::size_t i = 1; i < argument.size(); ++i) {
    const std::string_view letter = argument.substr(i, 1);
    const std::string_view rest = argument.substr(i + 1);
    // The first letter that is no switch ends the group: "-ite X" sets i and t, then e has nothing
    // after it and spans 2.
    if (!isDockerRunShortSwitch(argument[i])) return rest.empty() ? 2 : 1;
    if (rest.size() > 1 && rest.front() == '=') {
      setSwitch(options, letter, switchValue(rest.substr(1)));
      return 1;
    }
    setSwitch(options, letter, true);
  }
  return 1;
}

}  // namespace

runOptions readRunOptions(const std::vector<std::string>& vector) {
  runOptions options;
  std::size_t i = 0;
  if (vector.size() > 0 && vector[0] == "run") {
    i = 1;
  } else if (vector.size() > 1 && vector[0] == "container" && vector[1] == "run") {
    i = 2;
  } else {
    return options;
  }
  options.run = true;
  while (i < vector.size()) {
    const std::string_view argument = vector[i];
    // The image, or "--" before it, ends the options.
    if (argument == "--" || argument.size() < 2 || argument.front() != '-') break;
    // A last option lacking its value moves i past the end, so the loop tests with less-than.
    i += argument.starts_with("--") ? readLongOption(options, argument) : readShortOptions(options, argument);
  }
  return options;
}

}  // namespace tarq::bridge
