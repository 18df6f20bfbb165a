/*
 * Builds the argument vector for docker.exe in three stages that share one vector.
 * startDockerVector creates it, appendAddedMount may then add read-only mounts, and
 * finishDockerVector closes it with the image and the tool's arguments. The order matters because
 * docker takes options up to the image name and passes what follows to the container.
 */
#include "launcher/docker_vector.h"

namespace tarq {
namespace {

bool needsQuoting(std::string_view field) {
  return field.find_first_of(",\"\r\n") != std::string_view::npos;
}

// RFC 4180: a field holding a comma, a quote or a line break is quoted and
// its quotes doubled, so a folder name cannot add or change a mount field.
void appendField(std::string& out, std::string_view field) {
  // An empty out marks the first field, which works because mountValue starts with a field that is
  // not empty.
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

// Key and value form one field, so quotes go around both: source C:\a,b becomes "source=C:\a,b",
// quotes included.
std::string mountValue(std::string_view source, std::string_view target, bool readOnly) {
  std::string value;
  appendField(value, "type=bind");
  appendField(value, std::string("source=").append(source));
  appendField(value, std::string("target=").append(target));
  if (readOnly) appendField(value, "readonly");
  return value;
}

std::vector<std::string> startDockerVector(const config& settings) {
  std::vector<std::string> vector = {
      "run", "--rm", "-i", "--mount", mountValue(settings.Root, workspaceFolder, false),
      "-w",  std::string(workspaceFolder)};
  vector.insert(vector.end(), settings.ExtraArgs.begin(), settings.ExtraArgs.end());
  return vector;
}

void appendAddedMount(std::vector<std::string>& vector, std::string_view host, std::string_view container) {
  vector.emplace_back("--mount");
  vector.push_back(mountValue(host, container, true));
}

void finishDockerVector(std::vector<std::string>& vector, const config& settings,
                        std::vector<std::string>&& toolArguments) {
  // The 1 is for the image.
  vector.reserve(vector.size() + 1 + toolArguments.size());
  vector.push_back(settings.Image);
  for (std::string& argument : toolArguments) vector.push_back(std::move(argument));
}

}  // namespace tarq
