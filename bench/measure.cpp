// Runs a command several times as a whole process, standard input from a
// file and standard output to a file, and prints its wall time (median,
// fastest, slowest, in seconds) and its peak resident memory (median, in
// KiB) on one line. Exits with 1 when a run fails.
//
//   measure RUNS INPUT OUTPUT -- COMMAND [ARGUMENT]...
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct figures {
  double seconds = 0;
  long peakKiB = 0;
};

bool runOnce(char** command, const char* input, const char* output, figures& out) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, input, O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, output, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, command[0], &actions, nullptr, command, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  out.peakKiB = usage.ru_maxrss;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

template <typename T>
T median(std::vector<T> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6 || std::string(argv[4]) != "--") {
    std::fprintf(stderr, "usage: %s RUNS INPUT OUTPUT -- COMMAND [ARGUMENT]...\n", argv[0]);
    return 2;
  }
  const int runs = std::max(1, std::atoi(argv[1]));
  std::vector<double> seconds;
  std::vector<long> peaks;
  for (int i = 0; i < runs; ++i) {
    figures run;
    if (!runOnce(argv + 5, argv[2], argv[3], run)) {
      std::fprintf(stderr, "measure: %s failed\n", argv[5]);
      return 1;
    }
    seconds.push_back(run.seconds);
    peaks.push_back(run.peakKiB);
  }
  std::printf("%.4f %.4f %.4f %ld\n", median(seconds), *std::min_element(seconds.begin(), seconds.end()),
              *std::max_element(seconds.begin(), seconds.end()), median(peaks));
  return 0;
}
