#pragma once
// The trace's lines: the time of day, "tarq-docker-proxy: " and one event,
// in UTF-8. Pure texts; trace_win32.cpp writes them.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "arguments/argument_translation.h"
#include "config/config_file.h"

namespace tarq {

struct timeOfDay {
  unsigned hour = 0, minute = 0, second = 0, millisecond = 0;
};

// "12:04:09.517 tarq-docker-proxy: ", the event and a line feed.
std::string traceLine(const timeOfDay& time, std::string_view event);

// Where the configuration came from: the file beside the program, or the
// variable, naming the file that was looked for.
std::string configSourceEvent(const configText& source);

// The docker.exe the search found, as a full path.
std::string dockerFoundEvent(std::string_view path);

// The tool's working folder and why: the root, or the current folder.
std::string workingFolderEvent(const toolWorkingFolder& folder, const argumentRules& rules);

// The command line docker.exe is started with, exactly as the system gets
// it (dockerCommandLine), the values of environment options masked. The
// last toolArguments elements of the vector are the tool's, and the one
// before them the image.
std::string commandLineEvent(const std::vector<std::string>& vector, std::size_t toolArguments);

// How the run ended.
struct runSummary {
  std::uint32_t exitStatus = 0;  // docker.exe's, all 32 bits
  std::uint64_t milliseconds = 0;  // the proxy's whole run
  std::uint64_t outputBytes = 0;   // written to standard output
  bool outputDocument = false;     // held and translated as one JSON document; else streamed
  std::optional<std::uint64_t> errorBytes;  // written to standard error, when the proxy relays it
};
std::string endEvent(const runSummary& run);

// The proxy's own failure, as fatal reports it.
std::string fatalEvent(std::string_view format, std::string_view argument);

}  // namespace tarq
