// A tool under a name of its own: a copy of the proxy, lint.exe, with
// lint.exe.json beside it, while TARQ_DOCKER_PROXY_CONFIG names another
// image. ctest runs this program on a terminal of its own, for the test on a
// real console.
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "console_harness.h"
#include "process_harness.h"
#include "proxy_harness.h"

namespace tarq::e2e {
namespace {

const std::string fileConfig = configJson("example/lint:2", "C:\\src", {"-e", "MODE=file"});

// The system's own message for an error code, as the proxy passes it on: in
// US English where the system has it, else in its own language, without the
// line break at its end. Empty when it has none.
std::string systemText(DWORD code) {
  for (const DWORD language : {DWORD{MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US)}, DWORD{0}}) {
    wchar_t text[1024];
    DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, language,
                                  text, 1024, nullptr);
    while (length > 0 && (text[length - 1] == L'\r' || text[length - 1] == L'\n')) --length;
    if (length > 0) return narrow(std::wstring_view(text, length));
  }
  return {};
}

class NamedToolTest : public ProxyTest {
 protected:
  void SetUp() override {
    ProxyTest::SetUp();
    // A "%" in the folder's name must come out of every message as it is.
    tools = root + "\\bin 100% %v";
    makeFolder(tools);
    copyProgram(proxyPath, tools + "\\lint.exe");
  }

  static void copyProgram(const std::string& from, const std::string& to) {
    ASSERT_TRUE(CopyFileW(wide(from).c_str(), wide(to).c_str(), FALSE)) << to << ": " << GetLastError();
  }

  // The variable names example/tool:1 on C:\proj, as in every other test.
  proxyRun namedRun(const std::string& program, std::string arguments = {}) const {
    proxyRun run = typicalRun(std::move(arguments));
    run.program = program;
    run.programName = "lint";
    return run;
  }
  proxyRun lintRun(std::string arguments = {}) const { return namedRun(tools + "\\lint.exe", std::move(arguments)); }

  std::string lintJson() const { return tools + "\\lint.exe.json"; }

  // lint.exe.json held open by this program, for reading and writing, as
  // an editor or another program holds it, sharing it as share allows.
  HANDLE holdOpen(DWORD share) const {
    return CreateFileW(wide(lintJson()).c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_EXISTING, 0,
                       nullptr);
  }

  // The image docker.exe was given: the word before the tool's arguments.
  std::string imageRun(const proxyRun& run, std::size_t toolArguments = 0) {
    DeleteFileW(wide(recordPath).c_str());
    const proxyResult result = runProxy(run);
    EXPECT_EQ(0u, result.status) << result.error;
    const std::optional<dockerRecord> seen = record();
    if (!seen || seen->arguments.size() <= toolArguments) return "(docker.exe not started)";
    return seen->arguments[seen->arguments.size() - 1 - toolArguments];
  }

  std::string tools;
};

// The file beside the program decides, the variable stays as it was for
// docker.exe, and everything after the configuration is as always: the
// arguments, the output translated with the file's root, the exit status.
TEST_F(NamedToolTest, FileBesideTheProgramWinsOverTheVariable) {
  writeFile(lintJson(), fileConfig);
  proxyRun run = lintRun("C:\\src\\a.c --fix");
  run.environment.push_back("TARQ_STANDIN_STDOUT=" + script("out.json", R"({"file":"/workspace/a.c"})"));
  run.environment.push_back("TARQ_STANDIN_EXIT=3000000000");
  const proxyResult result = runProxy(run);
  EXPECT_EQ(3000000000u, result.status) << result.error;
  EXPECT_EQ("{\"file\":\"C:\\\\src\\\\a.c\"}\n", result.output);
  EXPECT_EQ("", result.error);
  const std::optional<dockerRecord> seen = record();
  ASSERT_TRUE(seen);
  std::vector<std::string> want = dockerHead("C:\\src");
  want.insert(want.end(), {"-e", "MODE=file", "example/lint:2", "/workspace/a.c", "--fix"});
  EXPECT_EQ(want, seen->arguments);
  EXPECT_EQ(docker + "\\docker.exe", seen->modulePath);
  bool variablePassedOn = false;
  for (const std::string& entry : seen->environment) variablePassedOn |= entry == run.environment[0];
  EXPECT_TRUE(variablePassedOn) << "TARQ_DOCKER_PROXY_CONFIG did not reach docker.exe unchanged";

  DeleteFileW(wide(lintJson()).c_str());
  EXPECT_EQ("example/tool:1", imageRun(lintRun())) << "without the file, the variable";
  EXPECT_EQ("example/tool:1", imageRun(typicalRun())) << "the stock program";
}

// What a user's editor writes: Notepad's UTF-8 with a byte order mark, and
// Windows PowerShell 5's UTF-16 little-endian with one; and a file that an
// editor still holds open, for writing too, sharing it every way.
TEST_F(NamedToolTest, FilesInTheFormsEditorsWrite) {
  struct Case {
    std::string label, bytes, wantMount;
    bool heldOpen = false;
  };
  std::string powerShell5 = "\xFF\xFE";
  for (char16_t unit : std::u16string_view(u"{\"image\":\"i\",\"root\":\"C:\\\\\u00dcbung\"}\r\n")) {
    powerShell5 += {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
  }
  const Case cases[] = {
      {"UTF-8 with a byte order mark",
       "\xEF\xBB\xBF" +
           configJson("i",
                      "C:\\\xC3\x9C"
                      "bung") +
           "\r\n",
       "type=bind,source=C:\\\xC3\x9C"
       "bung,target=/workspace"},
      {"UTF-16 LE with a byte order mark", powerShell5,
       "type=bind,source=C:\\\xC3\x9C"
       "bung,target=/workspace"},
      {"held open for reading and writing by an editor", configJson("i", "C:\\held"),
       "type=bind,source=C:\\held,target=/workspace", true},
  };
  for (const Case& c : cases) {
    writeFile(lintJson(), c.bytes);
    DeleteFileW(wide(recordPath).c_str());
    HANDLE editor = INVALID_HANDLE_VALUE;
    if (c.heldOpen) {
      editor = holdOpen(FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
      ASSERT_NE(INVALID_HANDLE_VALUE, editor) << c.label << ": " << GetLastError();
    }
    const proxyResult result = runProxy(lintRun());
    if (editor != INVALID_HANDLE_VALUE) CloseHandle(editor);
    EXPECT_EQ(0u, result.status) << c.label << ": " << result.error;
    const std::optional<dockerRecord> seen = record();
    ASSERT_TRUE(seen) << c.label;
    ASSERT_GT(seen->arguments.size(), 5u) << c.label;
    EXPECT_EQ(c.wantMount, seen->arguments[5]) << c.label;
  }
}

// A file that is there but cannot be used ends the run, as a bad variable
// does: one line naming the file, status 1, standard input unread,
// docker.exe not started. It is never a reason to fall back on the variable.
TEST_F(NamedToolTest, FileThatCannotBeUsedEndsTheRun) {
  const std::string path = lintJson();
  enum class kind { folder, file, locked };
  struct Case {
    std::string label;
    kind what;
    std::string bytes;
    std::string want;
  };
  const std::string sharingViolation = systemText(ERROR_SHARING_VIOLATION);
  ASSERT_NE("", sharingViolation) << "the system has no message for a sharing violation";
  const Case cases[] = {
      {"a folder", kind::folder, "", "tarq-docker-proxy: cannot read " + path + ": is a folder, not a file\n"},
      {"empty", kind::file, "", "tarq-docker-proxy: invalid " + path + ": unexpected end of JSON input\n"},
      {"no image", kind::file, "{\"root\":\"C:\\\\src\"}",
       "tarq-docker-proxy: " + path + " must specify image and root\n"},
      {"UTF-16 BE", kind::file, std::string("\xFE\xFF\0{\0}", 6),
       "tarq-docker-proxy: invalid " + path + ": UTF-16 big-endian text is not read; save the file as UTF-8\n"},
      {"over 1 MiB", kind::file, fileConfig + std::string(1 << 20, ' '),
       "tarq-docker-proxy: invalid " + path + ": the file is larger than 1 MiB (1048576 bytes)\n"},
      // in the system's own words
      {"locked by another program", kind::locked, fileConfig,
       "tarq-docker-proxy: cannot read " + path + ": " + sharingViolation + "\n"},
  };
  for (const Case& c : cases) {
    HANDLE lock = INVALID_HANDLE_VALUE;
    if (c.what == kind::folder) makeFolder(path);
    if (c.what != kind::folder) writeFile(path, c.bytes);
    if (c.what == kind::locked) {
      lock = holdOpen(0);
      ASSERT_NE(INVALID_HANDLE_VALUE, lock) << c.label << ": " << GetLastError();
    }
    proxyRun run = lintRun("C:\\src\\a.c");
    run.input = "unread input";
    const proxyResult result = runProxy(run);
    if (lock != INVALID_HANDLE_VALUE) CloseHandle(lock);
    if (c.what == kind::folder) RemoveDirectoryW(wide(path).c_str());
    EXPECT_EQ(1u, result.status) << c.label;
    EXPECT_EQ(c.want, result.error) << c.label;
    EXPECT_EQ("", result.output) << c.label;
    EXPECT_EQ(12u, result.inputLeft) << c.label << ": standard input was read";
    EXPECT_FALSE(record()) << c.label << ": docker.exe was started";
  }
}

// A copy with neither its file (a file misnamed lint.json does not count)
// nor the variable says where it looked, in one line; the stock program
// keeps the variable's message.
TEST_F(NamedToolTest, NeitherFileNorVariableNamesBoth) {
  writeFile(tools + "\\lint.json", fileConfig);
  proxyRun named = lintRun("C:\\src\\a.c");
  proxyRun stock = typicalRun("C:\\src\\a.c");
  for (proxyRun* run : {&named, &stock}) {
    ASSERT_TRUE(run->environment[0].starts_with("TARQ_DOCKER_PROXY_CONFIG="));
    run->environment.erase(run->environment.begin());
  }
  const proxyResult viaLint = runProxy(named);
  EXPECT_EQ(1u, viaLint.status);
  EXPECT_EQ("tarq-docker-proxy: no configuration: " + lintJson() +
                " does not exist and TARQ_DOCKER_PROXY_CONFIG is not set\n",
            viaLint.error);
  const proxyResult viaStock = runProxy(stock);
  EXPECT_EQ(1u, viaStock.status);
  EXPECT_EQ("tarq-docker-proxy: invalid TARQ_DOCKER_PROXY_CONFIG: unexpected end of JSON input\n", viaStock.error);
  EXPECT_FALSE(record()) << "docker.exe was started";
}

// A hard link reads the file beside the name it was started by.
TEST_F(NamedToolTest, HardLinkReadsTheFileBesideItsOwnName) {
  const std::string link = tools + "\\fmt.exe";
  ASSERT_TRUE(CreateHardLinkW(wide(link).c_str(), wide(tools + "\\lint.exe").c_str(), nullptr)) << GetLastError();
  writeFile(lintJson(), fileConfig);
  writeFile(tools + "\\fmt.exe.json", configJson("example/fmt:3", "C:\\src"));
  EXPECT_EQ("example/fmt:3", imageRun(namedRun(link)));
  EXPECT_EQ("example/lint:2", imageRun(lintRun()));
}

// The program's path as the system reports it, beyond 260 characters too.
// (Wine 8 cannot start a program from such a path; tests/e2e/long-path-check
// runs it through Wine's loader from the Linux side instead.)
TEST_F(NamedToolTest, LongPath) {
  std::string folder = tools;
  while (folder.size() < 300) {
    folder += "\\a folder with a rather long name";
    makeFolder(folder);
  }
  const std::string program = folder + "\\lint.exe";
  copyProgram(proxyPath, program);
  writeFile(folder + "\\lint.exe.json", fileConfig);
  std::wstring commandLine = L"lint";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(wide(program).c_str(), commandLine.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr,
                      nullptr, &startup, &info)) {
    GTEST_SKIP() << "this system cannot start a program from a path of " << program.size()
                 << " characters: CreateProcessW fails with error " << GetLastError();
  }
  TerminateProcess(info.hProcess, 0);
  WaitForSingleObject(info.hProcess, INFINITE);
  CloseHandle(info.hProcess);
  CloseHandle(info.hThread);
  EXPECT_EQ("example/lint:2", imageRun(namedRun(program)));
}

// As a build tool or Python's subprocess starts a command, without a shell:
// the command line "lint C:\src\a.c", and the system finds lint.exe on PATH.
TEST_F(NamedToolTest, FoundThroughPathWithoutAShell) {
  writeFile(lintJson(), fileConfig);
  proxyRun run = lintRun("C:\\src\\a.c");
  run.program.clear();
  run.searchedFor = true;
  // The search uses this program's own PATH.
  wchar_t saved[32768];
  const DWORD length = GetEnvironmentVariableW(L"PATH", saved, 32768);
  ASSERT_LT(length, 32768u);
  ASSERT_TRUE(SetEnvironmentVariableW(L"PATH", wide(tools + ";" + narrow(std::wstring_view(saved, length))).c_str()));
  const std::string image = imageRun(run, 1);
  SetEnvironmentVariableW(L"PATH", length > 0 ? saved : nullptr);
  EXPECT_EQ("example/lint:2", image);
  ASSERT_TRUE(record());
  EXPECT_EQ("/workspace/a.c", record()->arguments.back());
}

// Ctrl+C while the tool runs: through lint.exe exactly as through
// tarq-docker-proxy.exe. docker.exe gets it, the tool ends with 130 and a
// partial result, and the proxy relays it all.
TEST_F(NamedToolTest, CtrlCOnARealConsoleAsThroughTheStockProgram) {
  const std::string problem = consoleProblem();
  if (!problem.empty()) GTEST_SKIP() << problem;
  keepRunningOnInterrupt();
  writeFile(lintJson(), configJson("example/tool:1", "C:\\proj"));
  auto interrupted = [&](proxyRun run) {
    const std::string ready = root + "\\ready";
    DeleteFileW(wide(ready).c_str());
    run.environment.push_back("TARQ_STANDIN_CTRL_C=" + ready);
    std::future<proxyResult> running = runProxyInBackground(run);
    EXPECT_TRUE(waitForFile(ready, running)) << "the stand-in never got ready";
    EXPECT_TRUE(sendConsoleEvent(CTRL_C_EVENT)) << "GenerateConsoleCtrlEvent failed: " << GetLastError();
    return running.get();
  };
  const proxyResult stock = interrupted(typicalRun());
  // A run that read the variable would end at once with status 1.
  proxyRun named = lintRun();
  named.environment[0] = "TARQ_DOCKER_PROXY_CONFIG={}";
  const proxyResult viaLint = interrupted(named);
  EXPECT_EQ(130u, stock.status) << stock.error;
  EXPECT_EQ("line 1\nline 2\nline 3\npartial result after Ctrl+C\n", stock.output);
  EXPECT_EQ(stock.status, viaLint.status) << viaLint.error;
  EXPECT_EQ(stock.output, viaLint.output);
  EXPECT_EQ(stock.error, viaLint.error);
}

}  // namespace
}  // namespace tarq::e2e
