#include "run/process_control.h"

#include <atomic>
#include <cstddef>
#include <cstring>

#include "system/owned_handle_win32.h"
#include "system/win32.h"

namespace tarq {
namespace {

// What the handler routine, on a thread of its own, knows of the run: the
// job, and whether docker.exe has ended and its process id.
HANDLE interruptJob = nullptr;
DWORD dockerProcessId = 0;  // written before dockerEnded is set
std::atomic<bool> dockerEnded = false;

bool jobHeldProcesses(HANDLE job) {
  JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting{};
  return QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &accounting, sizeof accounting,
                                   nullptr) &&
         accounting.TotalProcesses > 0;
}

// Whether a process of the job other than docker.exe runs; true as well when
// the job cannot tell: there is none, docker.exe never entered it, or more
// processes run than the list has room for.
bool leftoversMayRun(HANDLE job, DWORD dockerId) {
  if (job == nullptr || !jobHeldProcesses(job)) return true;
  constexpr std::size_t room = 64;
  alignas(JOBOBJECT_BASIC_PROCESS_ID_LIST) unsigned char buffer[sizeof(JOBOBJECT_BASIC_PROCESS_ID_LIST) +
                                                               room * sizeof(ULONG_PTR)] = {};
  if (!QueryInformationJobObject(job, JobObjectBasicProcessIdList, buffer, sizeof buffer, nullptr)) return true;
  JOBOBJECT_BASIC_PROCESS_ID_LIST list;
  std::memcpy(&list, buffer, sizeof list);
  // The ids run on past the one element that the record declares.
  const std::size_t first = offsetof(JOBOBJECT_BASIC_PROCESS_ID_LIST, ProcessIdList);
  for (DWORD i = 0; i < list.NumberOfProcessIdsInList && i < room; ++i) {
    ULONG_PTR id = 0;
    std::memcpy(&id, buffer + first + i * sizeof id, sizeof id);
    if (id != dockerId) return true;
  }
  return false;
}

// Not SetConsoleCtrlHandler(NULL, TRUE): its flag is inherited, so
// docker.exe would ignore Ctrl+C too.
BOOL WINAPI handleInterrupt(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  if (!dockerEnded.load()) return TRUE;
  return leftoversMayRun(interruptJob, dockerProcessId) ? FALSE : TRUE;
}

}  // namespace

processJob makeProcessJob() {
  ownedHandle job(CreateJobObjectW(nullptr, nullptr));
  if (!job) return {};
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits)) return {};
  // Released, never closed: the system closes it as the proxy ends.
  return {true, job.release()};
}

void placeInJob(const processJob& job, void* process) {
  if (job.ok) AssignProcessToJobObject(job.handle, process);
}

void installInterruptHandler(const processJob& job) {
  interruptJob = job.ok ? job.handle : nullptr;
  SetConsoleCtrlHandler(handleInterrupt, TRUE);
}

void noteDockerEnded(void* process) {
  dockerProcessId = GetProcessId(process);
  dockerEnded.store(true);
}

void removeInterruptHandler() { SetConsoleCtrlHandler(handleInterrupt, FALSE); }

}  // namespace tarq
