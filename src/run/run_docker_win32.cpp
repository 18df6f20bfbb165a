#include "run/run_docker.h"

#include <algorithm>
#include <optional>
#include <system_error>
#include <thread>

#include "command/command_line.h"
#include "command/environment_block.h"
#include "output/relay_loop.h"
#include "run/process_control.h"
#include "system/environment.h"
#include "system/owned_handle_win32.h"
#include "system/system.h"
#include "system/win32.h"
#include "text/utf16.h"

namespace tarq {
namespace {

struct startedProcess {
  ownedHandle process;
  ownedHandle outputRead;
  ownedHandle errorRead;  // when docker.exe's standard error is relayed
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
ownedHandle inheritableCopy(HANDLE handle) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return {};
  HANDLE copy = nullptr;
  const HANDLE self = GetCurrentProcess();
  if (!DuplicateHandle(self, handle, self, &copy, 0, TRUE, DUPLICATE_SAME_ACCESS)) return {};
  return ownedHandle(copy);
}

std::u16string environmentForDocker() {
  return joinEnvironmentBlock(dockerEnvironment(splitEnvironmentBlock(environmentBlock())));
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
startResult resumeInJob(const std::string& path, ownedHandle process, const ownedHandle& thread,
                        const processJob& job) {
  placeInJob(job, process.get());
  startResult result;
  if (ResumeThread(thread.get()) == static_cast<DWORD>(-1)) {
    result.error = "fork/exec " + path + ": " + systemMessage(GetLastError());
    TerminateProcess(process.get(), 1);
  } else {
    result.ok = true;
    result.started.process = std::move(process);
  }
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
  if (created) result = resumeInJob(path, ownedHandle(info.hProcess), ownedHandle(info.hThread), job);
  return result;
}

// Room for one large read: docker.exe's writes and the proxy's reads then
// meet less often.
constexpr DWORD pipeBufferSize = 1 << 20;

// An anonymous pipe: the proxy reads one end, docker.exe inherits a copy of
// the other.
struct dockerPipe {
  ownedHandle read;
  ownedHandle write;
  ownedHandle inherited;  // docker.exe's copy of the write end
};

// Empty, or the run failure's text.
std::string makePipe(dockerPipe& pipe) {
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, nullptr, pipeBufferSize)) return lastErrorText("pipe");
  pipe.read.reset(readEnd);
  pipe.write.reset(writeEnd);
  pipe.inherited = inheritableCopy(pipe.write.get());
  return pipe.inherited ? std::string() : lastErrorText("pipe");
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
  std::string failure = makePipe(output);
  if (failure.empty() && relayError) failure = makePipe(error);
  if (!failure.empty()) return {false, {}, failure};
  ownedHandle input = inheritableCopy(GetStdHandle(STD_INPUT_HANDLE));
  // Without relaying, docker.exe writes the proxy's own standard error.
  ownedHandle sharedError = relayError ? ownedHandle() : inheritableCopy(GetStdHandle(STD_ERROR_HANDLE));
  const HANDLE errorHandle = relayError ? error.inherited.get() : sharedError.get();
  startResult result = createDocker(path, commandLine, input.get(), output.inherited.get(), errorHandle, job);
  // Only docker.exe may hold the write ends now, so the streams end with it.
  for (ownedHandle* handle : {&input, &sharedError, &output.inherited, &output.write, &error.inherited, &error.write}) {
    handle->reset();
  }
  if (result.ok) {
    result.started.outputRead = std::move(output.read);
    result.started.errorRead = std::move(error.read);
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
// start two threads hardly runs docker.exe). The handles close as it
// returns.
runResult waitAndRelay(startedProcess started, relayedStream& output, relayedStream* error) {
  std::string outputError, errorError;
  std::optional<std::thread> outputReader = startReadingThread(started.outputRead.get(), output, outputError);
  std::optional<std::thread> errorReader;
  if (error != nullptr) errorReader = startReadingThread(started.errorRead.get(), *error, errorError);
  if (!outputReader) outputError = relayStream(started.outputRead.get(), output);
  if (error != nullptr && !errorReader) errorError = relayStream(started.errorRead.get(), *error);
  runResult result = waitForExit(started.process.get());
  if (outputReader) outputReader->join();
  if (errorReader) errorReader->join();
  const std::string& readError = outputError.empty() ? errorError : outputError;
  if (result.outcome == runOutcome::success && !readError.empty()) result = runFailure(readError);
  return result;
}

}  // namespace

runResult runDocker(const std::string& path, const std::vector<std::string>& vector, relayedStream& output,
                    relayedStream* error) {
  // Never closed here: the system closes it as the proxy ends, however it
  // ends, and the job then ends whatever docker.exe left running.
  const processJob job = makeProcessJob();
  // Ctrl+C and Ctrl+Break are docker.exe's to act on from its start to its
  // end, which waitForExit notes.
  installInterruptHandler(job);
  startResult start = startDocker(path, vector, job, error != nullptr);
  if (!start.ok) {
    removeInterruptHandler();
    return runFailure(start.error);
  }
  return waitAndRelay(std::move(start.started), output, error);
}

}  // namespace tarq
