#pragma once
// What ties docker.exe's life to the proxy's: a job that ends docker.exe and
// everything it started once the proxy has ended, however it ends, and a
// console control handler that leaves Ctrl+C and Ctrl+Break to docker.exe
// while it runs. Implemented in process_control_win32.cpp.

namespace tarq {

// A job whose processes all end when its last handle closes. The handle is
// never inheritable, so only the proxy holds it; the proxy never closes it,
// so it closes as the proxy ends.
struct processJob {
  bool ok = false;
  void* handle = nullptr;  // a job HANDLE
};

processJob makeProcessJob();

// Places a process (a HANDLE), started suspended so that nothing it starts
// can escape, in the job. Where there is no job or the system refuses it
// (an enclosing job that allows no nesting), the process runs without one;
// that is no failure, so nothing is returned.
void placeInJob(const processJob& job, void* process);

// Installed just before docker.exe starts, with the job it will run in.
// While docker.exe runs, Ctrl+C and Ctrl+Break leave the proxy running:
// docker.exe, on the same console, gets the event too and decides what to do
// with it, and the proxy relays the outcome. Close, logoff and shutdown keep
// the system's default action throughout.
void installInterruptHandler(const processJob& job);

// Called once docker.exe (a HANDLE) has ended. From then on, a Ctrl+C or
// Ctrl+Break ends the proxy by the system's default action while anything
// that docker.exe left running still runs (a late writer that holds the
// output, say), or when that cannot be known (no job). With nothing left it
// leaves the proxy running: the event is then most likely the one docker.exe
// acted on, reaching the proxy after docker.exe's end, and the proxy is about
// to relay the outcome.
void noteDockerEnded(void* process);

// For a start that failed: the system's default action again.
void removeInterruptHandler();

}  // namespace tarq
