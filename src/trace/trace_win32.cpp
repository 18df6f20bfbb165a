#include "trace/trace.h"

#include "paths/windows_path.h"
#include "system/fatal.h"
#include "system/file_system.h"
#include "system/owned_handle_win32.h"
#include "system/win32.h"
#include "text/utf16.h"
#include "trace/trace_setting.h"
#include "trace/trace_text.h"

namespace tarq {
namespace {

std::int64_t performanceCount() {
  LARGE_INTEGER count;
  QueryPerformanceCounter(&count);
  return count.QuadPart;
}

std::uint64_t millisecondsSince(std::int64_t start) {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  return static_cast<std::uint64_t>((performanceCount() - start) * 1000 / frequency.QuadPart);
}

// Appends, sharing the file with everyone, so that several runs (a build's
// parallel steps) can trace to one file at once and an editor can show it
// meanwhile. With append access alone every write lands at the end, whoever
// else wrote last.
bool openTraceFile(traceLog& trace, const std::string& fileName) {
  const std::u16string name = utf8ToUtf16(extendedLengthPath(cleanPath(fileName)));
  ownedHandle file(CreateFileW(reinterpret_cast<const wchar_t*>(name.c_str()), FILE_APPEND_DATA,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    writeStandardError(traceOpenWarning(fileName, systemMessage(GetLastError())));
    return false;
  }
  // Open to the end of the run: the process ends through ExitProcess, and
  // the system closes the file then.
  trace.out.handle = file.release();
  trace.fileName = fileName;
  return true;
}

// One whole line in one write. After a failed write nothing more is
// traced; a file's failure is told once, on standard error.
void writeEvent(traceLog& trace, std::string_view event) {
  SYSTEMTIME now;
  GetLocalTime(&now);
  writeOutput(trace.out, traceLine({now.wHour, now.wMinute, now.wSecond, now.wMilliseconds}, event));
  if (!trace.out.failed) return;
  const DWORD code = GetLastError();
  trace.on = false;
  if (!trace.fileName.empty()) writeStandardError(traceWriteWarning(trace.fileName, systemMessage(code)));
}

}  // namespace

traceLog startTrace() {
  traceLog trace;
  const traceSetting setting = traceSettingFor(environmentVariable(traceVariable));
  if (!setting.warning.empty()) writeStandardError(setting.warning);
  if (setting.target == traceTarget::none) return trace;
  if (setting.target == traceTarget::standardError) {
    trace.out = standardError();
  } else if (!openTraceFile(trace, setting.fileName)) {
    return trace;
  }
  trace.on = !trace.out.failed;
  trace.started = performanceCount();
  return trace;
}

void traceConfigSource(traceLog& trace, const configText& source) {
  if (trace.on) writeEvent(trace, configSourceEvent(source));
}

void traceWorkingFolder(traceLog& trace, const toolWorkingFolder& folder, const argumentRules& rules) {
  if (trace.on) writeEvent(trace, workingFolderEvent(folder, rules));
}

void traceDockerFound(traceLog& trace, std::string_view path) {
  if (trace.on) writeEvent(trace, dockerFoundEvent(path));
}

void traceCommandLine(traceLog& trace, const std::vector<std::string>& vector, std::size_t toolArguments) {
  if (trace.on) writeEvent(trace, commandLineEvent(vector, toolArguments));
}

void traceEnd(traceLog& trace, const runResult& run, const relayedStream& output, const relayedStream* error) {
  if (!trace.on) return;
  runSummary summary{run.exitStatus, millisecondsSince(trace.started), output.out.written,
                     heldAsDocument(output.relay), std::nullopt};
  if (error != nullptr) summary.errorBytes = error->out.written;
  writeEvent(trace, endEvent(summary));
}

void fatal(traceLog& trace, std::string_view format, std::string_view argument) {
  if (trace.on) writeEvent(trace, fatalEvent(format, argument));
  fatal(format, argument);
}

}  // namespace tarq
