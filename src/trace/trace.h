#pragma once
// The trace of one run, on request (TARQ_DOCKER_PROXY_TRACE): where the
// configuration came from, the docker.exe found, the tool's working folder,
// docker.exe's command line, and how the run ended or the failure that
// ended it. Each line is written whole as its event happens, so a run that
// ends early leaves every line up to its end. Without the variable every
// call returns at once. Implemented in trace_win32.cpp.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "arguments/argument_translation.h"
#include "config/config_file.h"
#include "run/run_docker.h"
#include "system/system.h"

namespace tarq {

struct traceLog {
  bool on = false;
  outputStream out;            // standard error, or the file, opened for appending
  std::string fileName;        // the file; empty for standard error
  std::int64_t started = 0;    // the performance counter as the trace began
};

// Reads the variable, once; a value of no use, or a file that cannot be
// opened, gives one warning line on standard error and no trace.
traceLog startTrace();

void traceConfigSource(traceLog& trace, const configText& source);
void traceWorkingFolder(traceLog& trace, const toolWorkingFolder& folder, const argumentRules& rules);
void traceDockerFound(traceLog& trace, std::string_view path);
// The last toolArguments elements of the vector are the tool's.
void traceCommandLine(traceLog& trace, const std::vector<std::string>& vector, std::size_t toolArguments);
// After the relays have written all they held. error: when relayed.
void traceEnd(traceLog& trace, const runResult& run, const relayedStream& output, const relayedStream* error);

// fatal, with the failure as the trace's last line.
[[noreturn]] void fatal(traceLog& trace, std::string_view format, std::string_view argument = {});

}  // namespace tarq
