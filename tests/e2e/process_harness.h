#pragma once
// Watching a run from outside while it goes on: the proxy on a thread of its
// own, files that the stand-in creates as signs, and the processes whose ids
// it writes. Every wait has a generous limit as a safety net; none is a
// measure that a test checks.
#include <future>
#include <optional>
#include <string>

#include "proxy_harness.h"

namespace tarq::e2e {

// Runs the proxy on a thread of its own, so that the test can act meanwhile.
std::future<proxyResult> runProxyInBackground(proxyRun run);

// The file's bytes once it exists; nothing when the run ended first or a
// minute passed.
std::optional<std::string> waitForFile(const std::string& path, const std::future<proxyResult>& run);

// The decimal process id in a text; nothing when there is none.
std::optional<DWORD> processIdIn(const std::optional<std::string>& text);

// The process that created the given one, by the system's process list.
std::optional<DWORD> parentProcessId(DWORD id);

// A handle to wait on, terminate and query the process with this id, or
// null when none runs under it from that program (ended, or the id went to
// another program meanwhile).
HANDLE openRunningProcess(DWORD id, const std::string& program);

// Milliseconds until the process had ended, or nothing when it still ran
// after half a minute; then it is terminated, so that no test leaves it
// running. The handle is closed either way.
std::optional<double> millisecondsUntilEnd(HANDLE process);

// Whether no process from that program runs under this id within half a
// minute: true at once when none runs under it now. One that still runs is
// terminated, as by millisecondsUntilEnd.
bool endsSoon(DWORD id, const std::string& program);

}  // namespace tarq::e2e
