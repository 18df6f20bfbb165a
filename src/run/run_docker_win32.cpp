#include "run/run_docker.h"

#include <algorithm>
#include <optional>
#include <system_error>
#include <thread>

#include "command/command_line.h"
#include "command/environment_block.h"
#include "output/relay_loop.h"
#include "run/process_control.h"
#include "run/program_search.h"
#include "system/system.h"
#include "system/win32.h"
#include "text/utf16.h"

namespace tarq {
namespace {

struct startedProcess {
  HANDLE process = nullptr;
  HANDLE outputRead = nullptr;
  HANDLE errorRead = nullptr;  // when docker.exe's standard error is relayed
};

struct startResult {
  bool ok = false;
  startedProcess started;
  std::string error;
};

runResult runFailure(std::string error) { return {runOutcome::runFailure, 0, std::move(error)}; }

std::string lastErrorText(std::string_view operation) {
  return std::string(operation) + ": " + systemMessage(GetLastError());
}

// An inheritable copy with the same access; a null or invalid handle, or one
// that cannot be copied, is passed on as null.
HANDLE inheritableCopy(HANDLE handle) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return nullptr;
  HANDLE copy = nullptr;
  const HANDLE self = GetCurrentProcess();
  if (!DuplicateHandle(self, handle, self, &copy, 0, TRUE, DUPLICATE_SAME_ACCESS)) return nullptr;
  return copy;
}

void closeIfSet(HANDLE handle) {
  if (handle != nullptr) CloseHandle(handle);
}

std::u16string environmentForDocker() {
  std::vector<std::u16string> entries;
  if (wchar_t* block = GetEnvironmentStringsW()) {
    const char16_t* text = reinterpret_cast<const char16_t*>(block);
    // The block ends with an empty entry: two NULs in a row, or one at the start.
    std::size_t length = 0;
    if (text[0] != u'\0') {
      while (text[length] != u'\0' || text[length + 1] != u'\0') ++length;
    }
    entries = splitEnvironmentBlock(std::u16string_view(text, length));
    FreeEnvironmentStringsW(block);
  }
  return joinEnvironmentBlock(dockerEnvironment(entries));
}

// Inheritance limited to exactly the given handles.
struct attributeList {
  std::vector<char> storage;
  LPPROC_THREAD_ATTRIBUTE_LIST list = nullptr;
};

bool buildAttributeList(attributeList& attributes, std::vector<HANDLE>& handles) {
  SIZE_T size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  attributes.storage.resize(size);
  auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.storage.data());
  if (!InitializeProcThreadAttributeList(list, 1, 0, &size)) return false;
  attributes.list = list;
  return UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles.data(),
                                   handles.size() * sizeof(HANDLE), nullptr, nullptr) != 0;
}

// docker.exe was created suspended, so that nothing it starts can escape
// the job.
startResult resumeInJob(const std::string& path, const PROCESS_INFORMATION& info, const processJob& job) {
  placeInJob(job, info.hProcess);
  startResult result;
  if (ResumeThread(info.hThread) == static_cast<DWORD>(-1)) {
    result.error = "fork/exec " + path + ": " + systemMessage(GetLastError());
    TerminateProcess(info.hProcess, 1);
    CloseHandle(info.hProcess);
  } else {
    result.ok = true;
    result.started.process = info.hProcess;
  }
  CloseHandle(info.hThread);
  return result;
}

startResult createDocker(const std::string& path, const std::string& commandLine, HANDLE input, HANDLE output,
                         HANDLE error, const processJob& job) {
  std::vector<HANDLE> inherited;
  for (HANDLE handle : {input, output, error}) {
    if (handle != nullptr) inherited.push_back(handle);
  }
  attributeList attributes;
  const bool listReady = buildAttributeList(attributes, inherited);
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof(startup);
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = input;
  startup.StartupInfo.hStdOutput = output;
  startup.StartupInfo.hStdError = error;
  startup.lpAttributeList = attributes.list;
  std::u16string application = utf8ToUtf16(path);
  std::u16string line = utf8ToUtf16(commandLine);
  std::u16string environment = environmentForDocker();
  PROCESS_INFORMATION info{};
  const bool created =
      listReady && CreateProcessW(reinterpret_cast<wchar_t*>(application.data()),
                                  reinterpret_cast<wchar_t*>(line.data()), nullptr, nullptr, TRUE,
                                  CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT | CREATE_SUSPENDED,
                                  environment.data(), nullptr, &startup.StartupInfo, &info) != 0;
  startResult result;
  if (!created) result.error = "fork/exec " + path + ": " + systemMessage(GetLastError());
  if (attributes.list != nullptr) DeleteProcThreadAttributeList(attributes.list);
  if (created) result = resumeInJob(path, info, job);
  return result;
}

// Room for one large read: docker.exe's writes and the proxy's reads then
// meet less often.
constexpr DWORD pipeBufferSize = 1 << 20;

// An anonymous pipe: the proxy reads one end, docker.exe inherits a copy of
// the other.
struct dockerPipe {
  HANDLE read = nullptr;
  HANDLE write = nullptr;
  HANDLE inherited = nullptr;  // docker.exe's copy of the write end
};

// Empty, or the run failure's text.
std::string makePipe(dockerPipe& pipe) {
  if (!CreatePipe(&pipe.read, &pipe.write, nullptr, pipeBufferSize)) return lastErrorText("pipe");
  pipe.inherited = inheritableCopy(pipe.write);
  return pipe.inherited == nullptr ? lastErrorText("pipe") : std::string();
}

void closeWriteEnds(dockerPipe& pipe) {
  for (HANDLE handle : {pipe.write, pipe.inherited}) closeIfSet(handle);
  pipe.write = pipe.inherited = nullptr;
}

void closePipe(dockerPipe& pipe) {
  closeWriteEnds(pipe);
  closeIfSet(pipe.read);
  pipe.read = nullptr;
}

// Pipes for docker.exe's standard output and, when it is relayed, its
// standard error. Empty, or the run failure's text.
std::string makeOutputPipes(dockerPipe& output, dockerPipe& error, bool relayError) {
  std::string failure = makePipe(output);
  if (failure.empty() && relayError) failure = makePipe(error);
  if (!failure.empty()) {
    closePipe(output);
    closePipe(error);
  }
  return failure;
}

startResult startDocker(const std::string& path, const std::vector<std::string>& vector, const processJob& job,
                        bool relayError) {
  if (!isStartableVector(path, vector)) return {false, {}, "fork/exec " + path + ": invalid argument"};
  const std::string commandLine = dockerCommandLine(vector);
  // Refused here as Windows refuses it, so that no system starts docker.exe
  // with a cut command line.
  if (!fitsCommandLineLimit(commandLine)) {
    return {false, {}, "fork/exec " + path + ": " + systemMessage(ERROR_FILENAME_EXCED_RANGE)};
  }
  dockerPipe output, error;
  if (std::string failure = makeOutputPipes(output, error, relayError); !failure.empty()) return {false, {}, failure};
  const HANDLE input = inheritableCopy(GetStdHandle(STD_INPUT_HANDLE));
  const HANDLE sharedError = relayError ? nullptr : inheritableCopy(GetStdHandle(STD_ERROR_HANDLE));
  startResult result =
      createDocker(path, commandLine, input, output.inherited, relayError ? error.inherited : sharedError, job);
  // Only docker.exe may hold the write ends now, so the streams end with it.
  for (HANDLE handle : {input, sharedError}) closeIfSet(handle);
  closeWriteEnds(output);
  closeWriteEnds(error);
  if (result.ok) {
    result.started.outputRead = output.read;
    result.started.errorRead = error.read;
  } else {
    closePipe(output);
    closePipe(error);
  }
  return result;
}

// A pipe of docker.exe's, read to its end by the relay loop.
struct pipeSource {
  HANDLE handle;
};

pieceRead readOutputPiece(pipeSource& source, std::span<char> space) {
  DWORD read = 0;
  const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(space.size(), pipeBufferSize));
  // Even a zero-byte read is no end: only a broken pipe ends the stream.
  if (ReadFile(source.handle, space.data(), wanted, &read, nullptr)) return {read, false, {}};
  const DWORD code = GetLastError();
  return {0, true, code == ERROR_BROKEN_PIPE ? std::string() : "read: " + systemMessage(code)};
}

// A reading thread: reads a pipe to its end straight into the stream's
// relay and writes at once what the relay gives back.
std::string relayStream(HANDLE pipe, relayedStream& stream) {
  pipeSource source{pipe};
  return relayToEnd(stream.relay, source, stream.out);
}

// The stream's reading thread, or none when the system cannot start one.
std::optional<std::thread> startReadingThread(HANDLE pipe, relayedStream& stream, std::string& readError) {
  try {
    return std::thread([pipe, &stream, &readError] { readError = relayStream(pipe, stream); });
  } catch (const std::system_error&) {
    return std::nullopt;
  }
}

runResult waitForExit(HANDLE process) {
  if (WaitForSingleObject(process, INFINITE) == WAIT_FAILED) return runFailure(lastErrorText("WaitForSingleObject"));
  noteDockerEnded(process);
  DWORD status = 0;
  if (!GetExitCodeProcess(process, &status)) return runFailure(lastErrorText("GetExitCodeProcess"));
  if (status != 0) return {runOutcome::toolFailure, status, {}};
  return {runOutcome::success, 0, {}};
}

// Relays each stream on a reading thread of its own while the main thread
// waits. A stream whose thread cannot start is relayed by the main thread
// before it waits (when both cannot, docker.exe may block on a full
// standard error while standard output is read, as a system that cannot
// start two threads hardly runs docker.exe).
runResult waitAndRelay(const startedProcess& started, relayedStream& output, relayedStream* error) {
  std::string outputError, errorError;
  std::optional<std::thread> outputReader = startReadingThread(started.outputRead, output, outputError);
  std::optional<std::thread> errorReader;
  if (error != nullptr) errorReader = startReadingThread(started.errorRead, *error, errorError);
  if (!outputReader) outputError = relayStream(started.outputRead, output);
  if (error != nullptr && !errorReader) errorError = relayStream(started.errorRead, *error);
  runResult result = waitForExit(started.process);
  if (outputReader) outputReader->join();
  if (errorReader) errorReader->join();
  for (HANDLE handle : {started.outputRead, started.errorRead, started.process}) closeIfSet(handle);
  const std::string& readError = outputError.empty() ? errorError : outputError;
  if (result.outcome == runOutcome::success && !readError.empty()) result = runFailure(readError);
  return result;
}

}  // namespace

runResult runDocker(const std::vector<std::string>& vector, relayedStream& output, relayedStream* error) {
  programSearchResult search = searchDocker();
  if (!search.ok) return runFailure(std::move(search.error));
  // Never closed here: the system closes it as the proxy ends, however it
  // ends, and the job then ends whatever docker.exe left running.
  const processJob job = makeProcessJob();
  // Ctrl+C and Ctrl+Break are docker.exe's to act on from its start to its
  // end, which waitForExit notes.
  installInterruptHandler(job);
  const startResult start = startDocker(search.path, vector, job, error != nullptr);
  if (!start.ok) {
    removeInterruptHandler();
    return runFailure(start.error);
  }
  return waitAndRelay(start.started, output, error);
}

}  // namespace tarq
