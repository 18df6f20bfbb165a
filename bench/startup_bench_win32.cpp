// Times start-up under Wine: whole runs with a tiny output (16 bytes), so
// that starting the processes is nearly all there is. Rows: the stand-in
// docker.exe alone, a minimal relay of it (the floor), the proxy with the
// configuration in the variable (no file beside it: one look for the file,
// then everything as before), a copy named lint.exe with lint.exe.json
// beside it, the proxy tracing to a file (TARQ_DOCKER_PROXY_TRACE), and,
// when given, another build of the proxy to compare with.
// The rows take turns, round after round, so that a slow spell of the
// machine falls on all of them alike. Whole runs under Wine vary by far more
// than the look for the file can cost, so that look is also timed by itself,
// in this process: the program's path and the file beside it, absent and
// present; and so is the start of the trace without its variable, all a run
// without it pays for the trace.
//
//   startup_bench PROXY STAND-IN RELAY [ROUNDS] [OTHER-PROXY]
//
// Paths may be host paths; Wine shows the host's root as Z:.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "config/config_file.h"
#include "system/program_file.h"
#include "timed_run.h"
#include "trace/trace.h"

namespace {

using namespace tarq::bench;

struct row {
  std::string name, program, argument;
  std::string traceFile = {};  // TARQ_DOCKER_PROXY_TRACE for this row alone
  std::vector<double> seconds = {};
};

double runOnce(const row& r) {
  std::vector<std::string> arguments;
  if (!r.argument.empty()) arguments.push_back(r.argument);
  if (!r.traceFile.empty()) setVariable("TARQ_DOCKER_PROXY_TRACE", r.traceFile);
  const double seconds = runOnNul(r.program, arguments, false).seconds;
  if (!r.traceFile.empty()) setVariable("TARQ_DOCKER_PROXY_TRACE", "");
  return seconds;
}

// The value below which the given share of the sorted values lies.
double quantile(const std::vector<double>& sorted, double share) {
  return sorted[static_cast<std::size_t>(share * static_cast<double>(sorted.size() - 1) + 0.5)];
}

// Microseconds per look for the configuration file beside a program: its
// own path, then the file, read and decoded when it is there.
double lookMicroseconds(const std::string& fileName, int count) {
  const double start = now();
  for (int i = 0; i < count; ++i) {
    const tarq::programPathResult program = tarq::programPath();
    const tarq::fileContents file = tarq::readFileIfPresent(fileName, tarq::configFileLimit);
    if (!program.ok || file.outcome == tarq::fileLookup::failed) std::exit(1);
    if (file.outcome == tarq::fileLookup::read && !tarq::decodeConfigFile(fileName, file.bytes).ok) std::exit(1);
  }
  return (now() - start) / count * 1e6;
}

// Microseconds per start of the trace with TARQ_DOCKER_PROXY_TRACE unset.
double traceStartMicroseconds(int count) {
  const double start = now();
  for (int i = 0; i < count; ++i) {
    if (tarq::startTrace().on) std::exit(1);
  }
  return (now() - start) / count * 1e6;
}

}  // namespace

int main() {
  const std::vector<std::string> words = commandArguments();
  if (words.size() < 4) {
    std::fprintf(stderr, "usage: startup_bench PROXY STAND-IN RELAY [ROUNDS] [OTHER-PROXY]\n");
    return 2;
  }
  const std::string proxySource = words[1], standInSource = words[2], relay = words[3];
  const int rounds = words.size() > 4 ? std::max(1, std::atoi(words[4].c_str())) : 100;

  // Everything in one fresh folder, on the search path: the stand-in as
  // docker.exe, the proxy under its own name with no file beside it, and the
  // copy lint.exe with lint.exe.json.
  const std::string folder = newTempFolder("tarq-startup-");
  const std::string standIn = folder + "\\docker.exe", proxy = folder + "\\tarq-docker-proxy.exe",
                    lint = folder + "\\lint.exe";
  copyProgram(standInSource, standIn);
  copyProgram(proxySource, proxy);
  copyProgram(proxySource, lint);
  const std::string config = R"({"image":"example/tool:1","root":"C:\\proj"})";
  writeText(lint + ".json", config);
  setVariable("PATH", folder);
  setVariable("TARQ_DOCKER_PROXY_CONFIG", config);
  setVariable("TARQ_STANDIN_STDOUT_SIZE", "16");

  std::vector<row> rows = {{"stand-in docker.exe alone", standIn, ""},
                           {"minimal relay", relay, standIn},
                           {"the proxy, configuration in the variable (no file beside it)", proxy, ""},
                           {"lint.exe, configuration in lint.exe.json beside it", lint, ""},
                           {"the proxy, tracing to a file", proxy, "", folder + "\\trace.log"}};
  std::string other;
  if (words.size() > 5) {
    other = folder + "\\other";
    tarq::bench::makeFolder(other);
    copyProgram(words[5], other + "\\tarq-docker-proxy.exe");
    rows.push_back({"the other proxy given, configuration in the variable", other + "\\tarq-docker-proxy.exe", ""});
  }
  for (row& r : rows) runOnce(r);  // warm the file cache
  for (int round = 0; round < rounds; ++round) {
    for (row& r : rows) r.seconds.push_back(runOnce(r));
  }

  std::printf("Start-up under Wine: 16 bytes of output to NUL, %d rounds, the rows taking turns\n\n", rounds);
  std::printf("| run | median | middle half | against the relay |\n|---|---|---|---|\n");
  for (row& r : rows) std::sort(r.seconds.begin(), r.seconds.end());
  const double relayMedian = quantile(rows[1].seconds, 0.5);
  for (const row& r : rows) {
    const double median = quantile(r.seconds, 0.5);
    std::printf("| %s | %.1f ms | %.1f–%.1f ms | %.2fx |\n", r.name.c_str(), median * 1e3,
                quantile(r.seconds, 0.25) * 1e3, quantile(r.seconds, 0.75) * 1e3, median / relayMedian);
  }

  const int looks = 20 * rounds;
  std::printf("\nThe look for the file by itself, in one process, %d times: %.0f µs with no file, %.0f µs with a "
              "file read and decoded\n",
              looks, lookMicroseconds(proxy + ".json", looks), lookMicroseconds(lint + ".json", looks));
  std::printf("The start of the trace with its variable unset, %d times: %.1f µs\n", looks,
              traceStartMicroseconds(looks));

  for (const std::string& path : {standIn, proxy, lint, lint + ".json", folder + "\\trace.log"}) removeFile(path);
  if (!other.empty()) {
    removeFile(other + "\\tarq-docker-proxy.exe");
    removeFolder(other);
  }
  removeFolder(folder);
  return 0;
}
