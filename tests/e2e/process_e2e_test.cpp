// What docker.exe inherits from the proxy, and that neither docker.exe nor
// what it starts outlives the proxy: after TerminateProcess on the proxy,
// and after a normal run that a late writer drew out.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "process_harness.h"
#include "proxy_harness.h"

namespace tarq::e2e {
namespace {

// The harness makes an inheritable handle and hands it to every program it
// starts. A program it starts directly holds it; docker.exe, started by the
// proxy, gets only its three standard handles.
TEST_F(ProxyTest, DockerInheritsOnlyItsStandardHandles) {
  const std::string held = root + "\\held.txt";
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  const HANDLE file =
      CreateFileW(wide(held).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                  CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, file);
  wchar_t path[MAX_PATH * 4];
  const DWORD length = GetFinalPathNameByHandleW(file, path, MAX_PATH * 4, 0);
  ASSERT_GT(length, 0u);
  const std::string value = std::to_string(reinterpret_cast<std::uintptr_t>(file));
  const std::string heldLine = "handle " + value + ": " + narrow(std::wstring_view(path, length)) + "\n";
  struct Case {
    const char* what;
    bool direct;  // the harness starts the stand-in itself, in the proxy's place
    std::string want;
  };
  const Case cases[] = {
      {"started by the harness", true, heldLine},
      {"started by the proxy", false, "handle " + value + ": none\n"},
  };
  for (const Case& c : cases) {
    proxyRun run = typicalRun();
    run.environment.push_back("TARQ_STANDIN_CHECK_HANDLE=" + value);
    if (c.direct) run.program = docker + "\\docker.exe";
    const proxyResult result = runProxy(run);
    EXPECT_EQ(0u, result.status) << c.what << ": " << result.error;
    EXPECT_EQ(c.want, result.output) << c.what;
  }
  CloseHandle(file);
}

// Terminating the proxy ends docker.exe and what it started, also a child
// that docker.exe starts first of all: docker.exe enters the job before it
// runs, as it is started suspended. (Under Wine a process takes
// milliseconds to reach its first instruction, longer than the proxy takes
// to place it in the job, so an unsuspended start would most likely pass
// too.)
TEST_F(ProxyTest, TerminatedProxyTakesDockerWithIt) {
  for (const bool earlyChild : {false, true}) {
    const char* what = earlyChild ? "with a child started first of all" : "docker.exe alone";
    proxyRun run = typicalRun();
    const std::string row = earlyChild ? "2" : "1";
    const std::string pidFile = root + "\\docker-" + row + ".pid";
    const std::string childFile = root + "\\early-child-" + row + ".pid";
    run.environment.push_back("TARQ_STANDIN_PID=" + pidFile);
    run.environment.push_back("TARQ_STANDIN_SLEEP=120000");
    if (earlyChild) run.environment.push_back("TARQ_STANDIN_EARLY_CHILD=" + childFile);
    std::future<proxyResult> running = runProxyInBackground(run);
    std::vector<DWORD> ids;  // docker.exe, then the child
    std::vector<HANDLE> started;
    for (const std::string& file : earlyChild ? std::vector{pidFile, childFile} : std::vector{pidFile}) {
      const std::optional<DWORD> id = processIdIn(waitForFile(file, running));
      ASSERT_TRUE(id) << what << ": no process id in " << file;
      ids.push_back(*id);
      started.push_back(openRunningProcess(*id, docker + "\\docker.exe"));
      ASSERT_NE(nullptr, started.back()) << what << ": " << file;
    }
    const std::optional<DWORD> proxyId = parentProcessId(ids[0]);
    ASSERT_TRUE(proxyId) << what;
    const HANDLE proxy = OpenProcess(PROCESS_TERMINATE, FALSE, *proxyId);
    ASSERT_NE(nullptr, proxy) << what;
    ASSERT_TRUE(TerminateProcess(proxy, 9)) << what;
    CloseHandle(proxy);
    for (std::size_t i = 0; i < started.size(); ++i) {
      const char* which = i == 0 ? "docker.exe" : "the child";
      const std::optional<double> gone = millisecondsUntilEnd(started[i]);
      EXPECT_TRUE(gone) << what << ": " << which << " ran on after the proxy was terminated";
      if (gone) std::printf("[ figures  ] %s: %s gone %.1f ms after TerminateProcess on the proxy\n", what, which,
                            *gone);
    }
    EXPECT_EQ(9u, running.get().status) << what;
  }
}

// docker.exe leaves a child that writes after docker.exe has ended, then
// closes its standard output and sleeps on. The proxy still reads to the
// end of its output, and nothing of the run is left once the proxy has ended.
TEST_F(ProxyTest, LateWriterWaitedForAndNothingLeftRunning) {
  proxyRun run = typicalRun();
  const std::string childFile = root + "\\child.pid";
  run.environment.push_back("TARQ_STANDIN_STDOUT=" + script("stdout.bin", "early output\n"));
  run.environment.push_back("TARQ_STANDIN_EXIT=3");
  run.environment.push_back("TARQ_STANDIN_CHILD=" + childFile);
  const proxyResult result = runProxy(run);
  EXPECT_EQ(3u, result.status) << result.error;
  EXPECT_EQ("early output\nlate output\n", result.output);
  const std::optional<DWORD> childId = processIdIn(readFile(childFile));
  ASSERT_TRUE(childId) << "the child never wrote its process id";
  EXPECT_TRUE(endsSoon(*childId, docker + "\\docker.exe")) << "the child ran on after the proxy had ended";
}

}  // namespace
}  // namespace tarq::e2e
