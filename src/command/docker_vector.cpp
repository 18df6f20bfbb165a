/*
 * Builds the argument vector for "docker.exe run". Each mount is written as one CSV record, field
 * by field through appendField, and dockerVector sets these records among the fixed and configured
 * options. terminalOptions prepares words that a caller can hand to dockerVector. Order matters:
 * the image ends docker's own options.
 */
#include "command/docker_vector.h"

namespace tarq {
namespace {

bool needsQuoting(std::string_view field) {
  return field.find_first_of(",\"\r\n") != std::string_view::npos;
}

// RFC 4180: a field holding a comma, a quote or a line break is quoted and
// its quotes doubled, so a folder name cannot add or change a mount field.
void appendField(std::string& out, std::string_view field) {
  // An empty out marks the first field, so that field must not itself be empty; "type=bind" meets
  // this.
  if (!out.empty()) out.push_back(',');
  if (!needsQuoting(field)) {
    out.append(field);
    return;
  }
  out.push_back('"');
  for (char c : field) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
}

}  // namespace

std::string mountValue(std::string_view source, std::string_view target, bool readOnly) {
  std::string value;
  appendField(value, "type=bind");
  // The key is joined on before quoting because CSV quotes must enclose the whole field:
  // "source=C:\a,b".
  appendField(value, std::string("source=").append(source));
  appendField(value, std::string("target=").append(target));
  if (readOnly) appendField(value, "readonly");
  return value;
}

std::vector<std::string> terminalOptions(terminalChoice choice, const standardConsoles& consoles) {
  if (choice != terminalChoice::atConsole || !consoles.input || !consoles.output || !consoles.error) return {};
  std::vector<std::string> options = {"-t"};
  if (consoles.columns > 0 && consoles.lines > 0) {
    options.insert(options.end(), {"-e", "COLUMNS=" + std::to_string(consoles.columns), "-e",
                                   "LINES=" + std::to_string(consoles.lines)});
  }
  return options;
}

std::vector<std::string> dockerVector(const config& settings, const std::vector<pathMapping>& mappings,
                                      std::vector<std::string>&& toolArguments, std::string_view workingFolder,
                                      const std::vector<std::string>& terminal) {
  std::vector<std::string> vector = {"run", "--rm", "-i"};
  // 7 is the three head words plus the root mount and -w pairs. The root mapping is counted again
  // in 2 * mappings.size(), so one mapping alone reserves 10 for 8 elements.
  vector.reserve(7 + terminal.size() + settings.ExtraArgs.size() + 2 * mappings.size() + 1 + toolArguments.size());
  vector.insert(vector.end(), terminal.begin(), terminal.end());
  vector.insert(vector.end(), {"--mount", mountValue(settings.Root, workspaceFolder, false), "-w",
                               std::string(workingFolder)});
  vector.insert(vector.end(), settings.ExtraArgs.begin(), settings.ExtraArgs.end());
  // Entry 0 is the root, already mounted from settings.Root; an empty list skips the loop.
  for (std::size_t i = 1; i < mappings.size(); ++i) {
    vector.emplace_back("--mount");
    vector.push_back(mountValue(mappings[i].host, mappings[i].container, true));
  }
  vector.push_back(settings.Image);
  for (std::string& argument : toolArguments) vector.push_back(std::move(argument));
  return vector;
}

}  // namespace tarq
