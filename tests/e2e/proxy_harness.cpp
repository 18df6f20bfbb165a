#include "proxy_harness.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>

// After <windows.h>, which it needs.
#include <psapi.h>

#include "text/utf16.h"

namespace tarq::e2e {

std::string proxyPath;
std::string standInPath;

std::wstring wide(std::string_view text) {
  const std::u16string converted = utf8ToUtf16(text);
  return std::wstring(converted.begin(), converted.end());
}

std::string narrow(std::wstring_view text) {
  // The cast relies on wchar_t being 16 bits wide on Windows, the same size as char16_t.
  return utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size()));
}

// Turns "/tmp/a" into "Z:\tmp\a"; a path that already has a drive letter just gets its slashes
// turned.
std::string windowsPath(std::string path) {
  if (path.starts_with("/")) path.insert(0, "Z:");
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

namespace {

// Reads a handle to its end, handing each piece to sink.
template <typename Sink>
void readPieces(HANDLE handle, Sink&& sink) {
  std::vector<char> buffer(1 << 16);
  DWORD read = 0;
  // A pipe ends with a failed read once its last write handle is closed, a file with a successful
  // read of zero bytes; both stop the loop.
  while (ReadFile(handle, buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr) && read > 0) {
    sink(std::string_view(buffer.data(), read));
  }
}

}  // namespace

std::string readAll(HANDLE handle) {
  std::string data;
  readPieces(handle, [&](std::string_view piece) { data.append(piece); });
  return data;
}

// Nothing means the file could not be opened; an empty file gives an empty string.
std::optional<std::string> readFile(const std::string& path) {
  const HANDLE file = CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  std::string data = readAll(file);
  CloseHandle(file);
  return data;
}

void writeFile(const std::string& path, std::string_view data) {
  const HANDLE file = CreateFileW(wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  // ASSERT_NE leaves just this function. The caller carries on, with the test marked as failed.
  ASSERT_NE(INVALID_HANDLE_VALUE, file) << path;
  while (!data.empty()) {
    DWORD written = 0;
    // Pieces of at most 16 MiB keep the size within a DWORD, however long data is.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(data.size(), 1 << 24));
    if (!WriteFile(file, data.data(), chunk, &written, nullptr) || written == 0) break;
    data.remove_prefix(written);
  }
  CloseHandle(file);
  EXPECT_TRUE(data.empty()) << "short write to " << path;
}

void makeFolder(const std::string& path) { ASSERT_TRUE(CreateDirectoryW(wide(path).c_str(), nullptr)) << path; }

// FALSE lets the copy replace an existing file, so a test may copy to the same place twice.
void copyStandIn(const std::string& to) { ASSERT_TRUE(CopyFileW(wide(standInPath).c_str(), wide(to).c_str(), FALSE)) << to; }

// Deletes depth first, since RemoveDirectoryW takes only an empty folder. Failures are ignored, so
// a file still in use leaves its parent folders behind.
void removeTree(const std::string& path) {
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW(wide(path + "\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::string name = narrow(found.cFileName);
      // Following "." would recurse without end, and ".." would climb out of the tree.
      if (name == "." || name == "..") continue;
      const std::string child = path + "\\" + name;
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        removeTree(child);
      } else {
        DeleteFileW(wide(child).c_str());
      }
    } while (FindNextFileW(search, &found));
    // The search holds the folder open, so it must be closed before the folder is removed.
    FindClose(search);
  }
  RemoveDirectoryW(wide(path).c_str());
}

std::string jsonString(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    // Where char is signed, bytes from 0x80 up would compare as negative and be escaped as control
    // bytes; as unsigned they pass through and UTF-8 stays intact.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(c);
    } else if (byte < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", byte);
      out.append(escape);
    } else {
      out.push_back(c);
    }
  }
  return out + "\"";
}

// The extraArgs key is left out altogether when the list is empty, rather than written as an empty
// array.
std::string configJson(std::string_view image, std::string_view root, const std::vector<std::string>& extraArgs) {
  std::string json = "{\"image\":" + jsonString(image) + ",\"root\":" + jsonString(root);
  if (!extraArgs.empty()) {
    json += ",\"extraArgs\":[";
    for (std::size_t i = 0; i < extraArgs.size(); ++i) {
      if (i > 0) json += ",";
      json += jsonString(extraArgs[i]);
    }
    json += "]";
  }
  return json + "}";
}

std::string quoteForCommandLine(std::string_view argument) {
  // An empty argument needs the quotes too, or it would vanish from the command line.
  if (!argument.empty() && argument.find_first_of(" \t\"") == std::string_view::npos) return std::string(argument);
  // Inside quotes, backslashes count only before a quote or the closing
  // quote, where each must be doubled.
  std::string out = "\"";
  std::size_t backslashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++backslashes;
    } else if (c == '"') {
      // The run of backslashes is already in out, so adding as many again doubles it, and one more
      // escapes the quote. One backslash before a quote thus becomes three, which split back into
      // one backslash and a literal quote.
      out.append(backslashes + 1, '\\');
      backslashes = 0;
    } else {
      backslashes = 0;
    }
    out.push_back(c);
  }
  out.append(backslashes, '\\');
  return out + "\"";
}

std::string commandLineOf(const std::vector<std::string>& arguments) {
  std::string line;
  for (const std::string& argument : arguments) {
    if (!line.empty()) line.push_back(' ');
    line.append(quoteForCommandLine(argument));
  }
  return line;
}

namespace {

// Makes a second handle that a child can inherit. The pipe ends from runProxy are not inheritable
// themselves, so the child gets just the ends meant for it. The caller closes the copy.
HANDLE inheritable(HANDLE handle) {
  HANDLE copy = nullptr;
  DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS);
  return copy;
}

// Builds the child's whole environment; nothing from this process is added. Each entry ends in a
// NUL and one more ends the block: A=1 and B=2 give A=1\0B=2\0\0. Raw entries skip the UTF-8
// conversion, so even unpaired surrogates reach the child.
std::wstring environmentBlock(const proxyRun& run) {
  std::wstring block;
  for (const std::string& entry : run.environment) block += wide(entry) + L'\0';
  for (const std::u16string& entry : run.rawEnvironment) block += std::wstring(entry.begin(), entry.end()) + L'\0';
  return block + L'\0';
}

void readOutput(HANDLE handle, const proxyRun& run, proxyResult& result, std::atomic<std::size_t>& bytesRead) {
  // In this mode the text is not kept, so goWhen has no effect and bytesRead, and with it
  // outputBeforeGo, stays zero.
  if (run.digestOutput) {
    readPieces(handle, [&](std::string_view piece) { result.outputSeen.add(piece); });
    return;
  }
  bool goMade = run.goFile.empty() || run.goWhen.empty();
  readPieces(handle, [&](std::string_view piece) {
    result.output.append(piece);
    // Atomic because waitSampling reads the count from another thread.
    bytesRead += piece.size();
    // Searches all output so far, not just the new piece, because goWhen may be split across two
    // reads.
    if (!goMade && result.output.find(run.goWhen) != std::string::npos) {
      writeFile(run.goFile, "");
      goMade = true;
    }
  });
}

// Runs on its own thread beside readOutput and touches no member of result but error.
void readError(HANDLE handle, const proxyRun& run, proxyResult& result) {
  bool goMade = run.goFile.empty() || run.goWhenError.empty();
  readPieces(handle, [&](std::string_view piece) {
    result.error.append(piece);
    if (!goMade && result.error.find(run.goWhenError) != std::string::npos) {
      writeFile(run.goFile, "");
      goMade = true;
    }
  });
}

bool fileExists(const std::string& path) { return GetFileAttributesW(wide(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

// Keeps the highest peaks the system reports for the process.
void samplePeaks(HANDLE process, proxyResult& result) {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  if (!GetProcessMemoryInfo(process, &counters, sizeof counters)) return;
  result.peakWorkingSet = std::max<std::uint64_t>(result.peakWorkingSet, counters.PeakWorkingSetSize);
  result.peakPagefile = std::max<std::uint64_t>(result.peakPagefile, counters.PeakPagefileUsage);
}

// How long one run may take before the harness ends it: far beyond any
// run of any test, even on a loaded machine, so that only a hang reaches it
// and it fails at once with a message rather than at the ctest timeout.
constexpr ULONGLONG runLimitMilliseconds = 120000;
// How long the proxy's output and error may take to end once the proxy has
// ended: only a process that escaped its job could hold them longer.
constexpr DWORD drainLimitMilliseconds = 60000;

// Which run it was, for the message when one hangs: the program, its
// command line, and the stand-in's script variables.
std::string describeRun(const proxyRun& run, const std::wstring& program) {
  const auto cut = [](std::string text) { return text.size() > 300 ? text.substr(0, 300) + "..." : text; };
  std::string text = narrow(program) + ", command line: " + cut("tarq-docker-proxy.exe " + run.arguments);
  for (const std::string& entry : run.environment) {
    if (entry.starts_with("TARQ_STANDIN_")) text += "\n  " + cut(entry);
  }
  return text;
}

// Waits for the proxy to end, sampling its peak memory on the way: Windows
// keeps the peaks of an ended process, Wine reports them only while it runs.
// Meanwhile it makes the go file once the stand-in says it waits. A proxy
// that outlives the limit is terminated; false then.
bool waitSampling(HANDLE process, const proxyRun& run, proxyResult& result, const std::atomic<std::size_t>& bytesRead) {
  const ULONGLONG deadline = GetTickCount64() + runLimitMilliseconds;
  bool goMade = run.goAfterFile.empty();
  bool ended = true;
  // The body runs before the first wait, so even a process that has already ended is sampled once.
  do {
    samplePeaks(process, result);
    if (!goMade && fileExists(run.goAfterFile)) {
      // Taken before the go file is made, as the child may write more as soon as it sees that
      // file.
      result.outputBeforeGo = bytesRead;
      writeFile(run.goFile, "");
      goMade = true;
    }
    if (GetTickCount64() >= deadline) {
      ended = false;
      TerminateProcess(process, 1);
      // Termination is asynchronous; without this wait the exit code could still read as
      // STILL_ACTIVE.
      WaitForSingleObject(process, drainLimitMilliseconds);
      break;
    }
  } while (WaitForSingleObject(process, 20) == WAIT_TIMEOUT);
  // Catches growth since the last sample, up to 20 ms earlier, where the system still reports it.
  samplePeaks(process, result);
  DWORD status = 0;
  GetExitCodeProcess(process, &status);
  result.status = status;
  return ended;
}

// Once the proxy has ended, its output and error end with it; if they do
// not, the reading threads cannot be stopped, so the whole program ends
// here, saying which run it was.
void awaitDrained(HANDLE drained, const std::string& description) {
  // runProxy sets this event once both readers are done. The wait starts only after the process
  // has ended, so a long run does not use up the drain time.
  if (WaitForSingleObject(drained, drainLimitMilliseconds) == WAIT_OBJECT_0) return;
  std::fprintf(stderr, "the output of this run was still open %lu s after the proxy had ended: %s\n",
               drainLimitMilliseconds / 1000, description.c_str());
  std::fflush(stderr);
  // Ends the process without running destructors, which could block on the stuck threads. It would
  // also drop buffered text, hence the flush before it.
  TerminateProcess(GetCurrentProcess(), 3);
}

}  // namespace

// The three threads write separate members of result, so no lock is needed; both helper threads
// are joined before result is returned.
proxyResult runProxy(const proxyRun& run) {
  HANDLE inRead, inWrite, outRead, outWrite, errRead, errWrite;
  // The whole input is written before the child exists to read it, so it must fit in this pipe's
  // buffer, requested as 1 MiB.
  CreatePipe(&inRead, &inWrite, nullptr, 1 << 20);
  CreatePipe(&outRead, &outWrite, nullptr, 0);
  CreatePipe(&errRead, &errWrite, nullptr, 0);
  DWORD written = 0;
  if (!run.input.empty()) WriteFile(inWrite, run.input.data(), static_cast<DWORD>(run.input.size()), &written, nullptr);
  // With the sole write end closed, the child sees end of input after the last byte.
  CloseHandle(inWrite);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = inheritable(run.standardInput != nullptr ? run.standardInput : inRead);
  startup.hStdOutput = inheritable(run.standardOutput != nullptr ? run.standardOutput : outWrite);
  startup.hStdError = inheritable(run.standardError != nullptr ? run.standardError : errWrite);
  // The write ends here, and the inheritable copies closed after process creation, must all go:
  // while this process held one, the reads would never end.
  CloseHandle(outWrite);
  CloseHandle(errWrite);
  const std::string programName = run.programName.empty() ? "tarq-docker-proxy.exe" : run.programName;
  // CreateProcessW may modify the command line in place, so it needs a writable buffer.
  std::wstring commandLine = wide(programName + (run.arguments.empty() ? "" : " " + run.arguments));
  std::wstring environment = environmentBlock(run);
  std::wstring folder = wide(run.currentFolder);
  PROCESS_INFORMATION info{};
  proxyResult result;
  const std::wstring program = wide(run.program.empty() ? proxyPath : run.program);
  // Under a heavily loaded Wine, process creation has been seen to fail once
  // with ERROR_INTERNAL_ERROR; a second attempt with the same inputs succeeds.
  BOOL created = FALSE;
  for (int attempt = 0; attempt < 3 && !created; ++attempt) {
    created = CreateProcessW(run.searchedFor ? nullptr : program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                             CREATE_UNICODE_ENVIRONMENT, environment.data(), folder.c_str(), &startup, &info);
    if (!created && GetLastError() != ERROR_INTERNAL_ERROR) break;
  }
  CloseHandle(startup.hStdInput);
  CloseHandle(startup.hStdOutput);
  CloseHandle(startup.hStdError);
  // The function goes on after a failure: no write end is left open, so the readers finish at once
  // and status keeps its initial 0xFFFFFFFF.
  EXPECT_TRUE(created) << "CreateProcessW failed: " << GetLastError();
  const std::string description = describeRun(run, program);
  const HANDLE drained = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (run.closeError) {
    CloseHandle(errRead);
    // Null tells both the reader thread and the final cleanup loop that the handle is already
    // closed.
    errRead = nullptr;
  }
  std::thread errorReader([&] {
    if (errRead != nullptr) readError(errRead, run, result);
  });
  std::atomic<std::size_t> bytesRead = 0;
  bool endedInTime = true;
  std::thread waiter([&] {
    if (!created) return;
    endedInTime = waitSampling(info.hProcess, run, result, bytesRead);
    awaitDrained(drained, description);
  });
  if (run.closeOutput) {
    CloseHandle(outRead);
    outRead = nullptr;
  } else {
    readOutput(outRead, run, result, bytesRead);
  }
  errorReader.join();
  // Must come after both streams have ended and before the waiter is joined; otherwise the waiter
  // would sit out its limit and end the whole program.
  SetEvent(drained);
  waiter.join();
  CloseHandle(drained);
  EXPECT_TRUE(endedInTime) << "the proxy still ran after " << runLimitMilliseconds / 1000
                           << " s and was terminated: " << description;
  if (created) {
    CloseHandle(info.hProcess);
    CloseHandle(info.hThread);
  }
  // This is why inRead stays open until now: what the child left in the pipe can still be counted.
  PeekNamedPipe(inRead, nullptr, 0, nullptr, &result.inputLeft, nullptr);
  for (HANDLE handle : {inRead, outRead, errRead}) {
    if (handle != nullptr) CloseHandle(handle);
  }
  return result;
}

// Each element is one unquoted argument: root C:\proj gives the single element
// type=bind,source=C:\proj,target=/workspace.
std::vector<std::string> dockerHead(std::string_view root) {
  return {"docker.exe", "run", "--rm", "-i", "--mount", "type=bind,source=" + std::string(root) + ",target=/workspace",
          "-w", "/workspace"};
}

std::string makeFreshFolder(std::string_view prefix, std::string folder) {
  if (folder.empty()) {
    wchar_t temp[MAX_PATH + 1];
    // The path from GetTempPathW ends in a backslash, so only a folder passed in needs one added.
    const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
    folder = narrow(std::wstring_view(temp, length));
  } else {
    folder.push_back('\\');
  }
  // Shared by all calls in this process, and each try takes a new number: process 1234 might make
  // tarq-e2e-1234-1, then tarq-e2e-1234-2.
  static std::atomic<int> counter = 0;
  // Creating the folder is the test of the name: no other process can
  // create it in between.
  for (;;) {
    const std::string path =
        folder + std::string(prefix) + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++counter);
    if (CreateDirectoryW(wide(path).c_str(), nullptr)) return path;
    const DWORD error = GetLastError();
    // Only a taken name is worth another try; any other error would likely repeat forever. The
    // path returned then names no folder made here.
    if (error != ERROR_ALREADY_EXISTS) {
      ADD_FAILURE() << "cannot make " << path << ": error " << error;
      return path;
    }
  }
}

void ProxyTest::SetUp() {
  root = makeFreshFolder("tarq-e2e-");
  work = root + "\\work";
  docker = root + "\\Docker";
  makeFolder(work);
  makeFolder(docker);
  // Only the name is set; the file does not exist until something writes it, which is how record
  // tells that nothing ran.
  recordPath = root + "\\record.bin";
}

void ProxyTest::TearDown() { removeTree(root); }

std::vector<std::string> ProxyTest::environment(std::string_view config, std::string_view path) const {
  return {"TARQ_DOCKER_PROXY_CONFIG=" + std::string(config), "PATH=" + std::string(path),
          "TARQ_STANDIN_RECORD=" + recordPath};
}

proxyRun ProxyTest::typicalRun(std::string arguments) const {
  copyStandIn(docker + "\\docker.exe");
  // Filled by position: environment, currentFolder, arguments, input. Reordering those first
  // members of proxyRun would change what this means.
  return {environment(configJson("example/tool:1", "C:\\proj"), docker), work, std::move(arguments), {}};
}

std::optional<dockerRecord> ProxyTest::record() const {
  const std::optional<std::string> text = readFile(recordPath);
  // A missing record is a valid answer and fails nothing, while one that cannot be decoded fails
  // the test.
  if (!text) return std::nullopt;
  std::optional<dockerRecord> decoded = decodeRecord(*text);
  EXPECT_TRUE(decoded) << "unreadable record";
  return decoded;
}

// Returns the full path, ready for an environment entry; using the same name again replaces the
// file.
std::string ProxyTest::script(std::string_view name, std::string_view bytes) const {
  const std::string path = root + "\\" + std::string(name);
  writeFile(path, bytes);
  return path;
}

}  // namespace tarq::e2e
