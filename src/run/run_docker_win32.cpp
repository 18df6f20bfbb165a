#include "run/run_docker.h"

#include <algorithm>
#include <system_error>
#include <thread>

#include "command/command_line.h"
#include "command/environment_block.h"
#include "output/relay_loop.h"
#include "run/process_control.h"
#include "run/program_search.h"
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

startResult startDocker(const std::string& path, const std::vector<std::string>& vector, const processJob& job) {
  if (!isStartableVector(path, vector)) return {false, {}, "fork/exec " + path + ": invalid argument"};
  const std::string commandLine = dockerCommandLine(vector);
  // Refused here as Windows refuses it, so that no system starts docker.exe
  // with a cut command line.
  if (!fitsCommandLineLimit(commandLine)) {
    return {false, {}, "fork/exec " + path + ": " + systemMessage(ERROR_FILENAME_EXCED_RANGE)};
  }
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, nullptr, pipeBufferSize)) return {false, {}, lastErrorText("pipe")};
  ownedHandle outputRead(readEnd);
  ownedHandle outputWrite(writeEnd);
  ownedHandle output = inheritableCopy(outputWrite.get());
  if (!output) return {false, {}, lastErrorText("pipe")};
  ownedHandle input = inheritableCopy(GetStdHandle(STD_INPUT_HANDLE));
  ownedHandle error = inheritableCopy(GetStdHandle(STD_ERROR_HANDLE));
  startResult result = createDocker(path, commandLine, input.get(), output.get(), error.get(), job);
  // Only docker.exe may hold the write end now, so the stream ends with it.
  for (ownedHandle* handle : {&input, &output, &error, &outputWrite}) handle->reset();
  if (result.ok) result.started.outputRead = std::move(outputRead);
  return result;
}

// docker.exe's standard output, read to its end by the relay loop.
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

// The reading thread: reads the pipe to its end straight into the relay's
// memory and writes at once what the relay gives back.
std::string relayOutput(HANDLE outputRead, outputRelay& relay, outputStream& out) {
  pipeSource source{outputRead};
  return relayToEnd(relay, source, out);
}

runResult waitForExit(HANDLE process) {
  if (WaitForSingleObject(process, INFINITE) == WAIT_FAILED) return runFailure(lastErrorText("WaitForSingleObject"));
  noteDockerEnded(process);
  DWORD status = 0;
  if (!GetExitCodeProcess(process, &status)) return runFailure(lastErrorText("GetExitCodeProcess"));
  if (status != 0) return {runOutcome::toolFailure, status, {}};
  return {runOutcome::success, 0, {}};
}

// Relays the pipe on a reading thread while the main thread waits; without
// a thread, the main thread relays first and then waits. The handles close
// as it returns.
runResult waitAndRelay(startedProcess started, outputRelay& relay, outputStream& out) {
  std::string readError;
  runResult result;
  try {
    std::thread reader([&] { readError = relayOutput(started.outputRead.get(), relay, out); });
    result = waitForExit(started.process.get());
    reader.join();
  } catch (const std::system_error&) {
    readError = relayOutput(started.outputRead.get(), relay, out);
    result = waitForExit(started.process.get());
  }
  if (result.outcome == runOutcome::success && !readError.empty()) result = runFailure(readError);
  return result;
}

}  // namespace

runResult runDocker(const std::vector<std::string>& vector, outputRelay& relay, outputStream& out) {
  programSearchResult search = searchDocker();
  if (!search.ok) return runFailure(std::move(search.error));
  // Never closed here: the system closes it as the proxy ends, however it
  // ends, and the job then ends whatever docker.exe left running.
  const processJob job = makeProcessJob();
  // Ctrl+C and Ctrl+Break are docker.exe's to act on from its start to its
  // end, which waitForExit notes.
  installInterruptHandler(job);
  startResult start = startDocker(search.path, vector, job);
  if (!start.ok) {
    removeInterruptHandler();
    return runFailure(start.error);
  }
  return waitAndRelay(std::move(start.started), relay, out);
}

}  // namespace tarq
