// What docker.exe inherits from the proxy, and that neither docker.exe nor
// what it starts outlives the proxy: after TerminateProcess on the proxy,
// and after a normal run that a late writer drew out.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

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

TEST_F(ProxyTest, TerminatedProxyTakesDockerWithIt) {
  proxyRun run = typicalRun();
  const std::string pidFile = root + "\\docker.pid";
  run.environment.push_back("TARQ_STANDIN_PID=" + pidFile);
  run.environment.push_back("TARQ_STANDIN_SLEEP=120000");
  std::future<proxyResult> running = runProxyInBackground(run);
  const std::optional<DWORD> dockerId = processIdIn(waitForFile(pidFile, running));
  ASSERT_TRUE(dockerId) << "docker.exe never started";
  const HANDLE dockerProcess = openRunningProcess(*dockerId, docker + "\\docker.exe");
  ASSERT_NE(nullptr, dockerProcess);
  const std::optional<DWORD> proxyId = parentProcessId(*dockerId);
  ASSERT_TRUE(proxyId);
  const HANDLE proxy = OpenProcess(PROCESS_TERMINATE, FALSE, *proxyId);
  ASSERT_NE(nullptr, proxy);
  ASSERT_TRUE(TerminateProcess(proxy, 9));
  CloseHandle(proxy);
  const std::optional<double> gone = millisecondsUntilEnd(dockerProcess);
  EXPECT_TRUE(gone) << "docker.exe ran on after the proxy was terminated";
  if (gone) std::printf("[ figures  ] docker.exe gone %.1f ms after TerminateProcess on the proxy\n", *gone);
  EXPECT_EQ(9u, running.get().status);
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
  if (const HANDLE child = openRunningProcess(*childId, docker + "\\docker.exe")) {
    EXPECT_TRUE(millisecondsUntilEnd(child)) << "the child ran on after the proxy had ended";
  }
}

}  // namespace
}  // namespace tarq::e2e
