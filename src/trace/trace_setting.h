#pragma once
// Where the trace goes, read from TARQ_DOCKER_PROXY_TRACE: nowhere,
// standard error, or a file the lines are appended to. Not a configuration
// key, so that one variable traces the stock program and every named copy.
#include <optional>
#include <string>
#include <string_view>

namespace tarq {

inline constexpr std::string_view traceVariable = "TARQ_DOCKER_PROXY_TRACE";

enum class traceTarget { none, standardError, file };

struct traceSetting {
  traceTarget target = traceTarget::none;
  std::string fileName;  // with file: the path as given
  std::string warning;   // a whole line for standard error when the value is of no use
};

// Unset, empty or "0": no trace. "1": standard error. An absolute path
// (C:\logs\proxy.log, \\server\share\proxy.log): that file. Any other value
// gives no trace and a warning, as a trace is never a reason to stop a run.
traceSetting traceSettingFor(const std::optional<std::string>& value);

// The warning lines when the file cannot be opened, or a write to it fails
// (reason: the system's message).
std::string traceOpenWarning(std::string_view fileName, std::string_view reason);
std::string traceWriteWarning(std::string_view fileName, std::string_view reason);

}  // namespace tarq
