/*
 * Turns facts about a run into the texts of its trace. The functions ending in Event each build
 * one event without a time or line feed, and traceLine puts the time of day before an event and
 * completes the line. Nothing here reads the clock or keeps state between calls; the caller passes
 * in all that a text depends on.
 */
#include "trace/trace_text.h"

#include <cinttypes>
#include <cstdio>

#include "command/command_line.h"
#include "system/fatal.h"
#include "trace/environment_masking.h"

namespace tarq {

std::string traceLine(const timeOfDay& time, std::string_view event) {
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%02u:%02u:%02u.%03u ", time.hour, time.minute, time.second, time.millisecond);
  std::string line = stamp;
  line.append(messageLine(event));
  return line;
}

std::string configSourceEvent(const configText& source) {
  if (!source.fileName.empty()) return "configuration: the file " + source.fileName;
  return "configuration: TARQ_DOCKER_PROXY_CONFIG, as there is no file " + source.lookedFor;
}

std::string dockerFoundEvent(std::string_view path) { return "docker.exe found: " + std::string(path); }

std::string workingFolderEvent(const toolWorkingFolder& folder, const argumentRules& rules) {
  const std::string event = "working folder: " + folder.container;
  if (!rules.fromCurrentFolder) return event + ", the root";
  constexpr std::string_view key = " (workingFolder \"current\")";
  if (folder.current) return event + ", the current folder " + rules.currentFolder + std::string(key);
  if (rules.currentFolder.empty()) return event + ", the root, as the current folder is unknown" + std::string(key);
  return event + ", the root, as the current folder " + rules.currentFolder + " lies outside it" + std::string(key);
}

std::string commandLineEvent(const std::vector<std::string>& vector, std::size_t toolArguments) {
  // The image stands just before the tool's own elements: 14 elements with 3 for the tool give 14
  // - 1 - 3 = 10. A count that reaches the vector's size gives 0 instead, as the unsigned
  // subtraction would wrap around.
  const std::size_t image = toolArguments < vector.size() ? vector.size() - 1 - toolArguments : 0;
  // Masking comes before quoting, so "TOKEN=two words" becomes TOKEN=***, which no longer needs
  // quotes.
  return "command line: " + dockerCommandLine(maskEnvironmentValues(vector, image));
}

std::string endEvent(const runSummary& run) {
  char text[256];
  std::snprintf(text, sizeof text,
                "end: exit status %" PRIu32 " (0x%08" PRIX32 "), wall time %" PRIu64 ".%03" PRIu64
                " s; standard output: %" PRIu64 " bytes, %s",
                run.exitStatus, run.exitStatus, run.milliseconds / 1000, run.milliseconds % 1000, run.outputBytes,
                run.outputDocument ? "one JSON document, held and translated" : "streamed");
  std::string event = text;
  // Asks whether there is a count, not whether it is zero: a relayed stream of 0 bytes still reads
  // as relayed.
  if (run.errorBytes) {
    event += "; standard error: " + std::to_string(*run.errorBytes) + " bytes, relayed";
  } else {
    event += "; standard error: written by docker.exe directly";
  }
  return event;
}

std::string fatalEvent(std::string_view format, std::string_view argument) {
  return "exit status 1: " + fatalMessage(format, argument);
}

}  // namespace tarq
