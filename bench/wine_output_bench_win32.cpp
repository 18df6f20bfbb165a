// Times the proxy's output path on the Windows side, as whole processes
// on the same bytes in one run: the stand-in docker.exe alone, a minimal
// relay of it (the floor for passing output through), and the proxy
// running it, each writing to NUL; once with a JSON report that the proxy
// translates, once with as many bytes of plain text, and, given TEXT, with
// compiler-like text that the proxy translates by translateText, on
// standard output and on standard error. For the proxy it also gives the
// time from docker.exe's exit to its own, and its peak working set.
//
//   wine_output_bench PROXY STAND-IN RELAY REPORT [RUNS] [TEXT]
//
// Paths may be host paths; Wine shows the host's root as Z:.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "timed_run.h"

namespace {

using namespace tarq::bench;

struct runFigures {
  double seconds = 0;
  double exitToExit = -1;  // seconds from the stand-in's exit to the process's end
  double peakMB = 0;
};

// What one row runs: the stand-in's script is in the environment.
struct rowRun {
  std::string program;
  std::vector<std::string> arguments;
  std::string exitTimeFile;  // where the stand-in notes its exit, when given
  bool errorToNul = false;   // standard error on NUL too, else inherited
};

// One whole process: standard input and output on NUL, standard error
// inherited or on NUL.
runFigures runOnce(const rowRun& row) {
  const timedRun run = runOnNul(row.program, row.arguments, row.errorToNul);
  runFigures figures{run.seconds, -1, run.peakMB};
  if (!row.exitTimeFile.empty()) {
    const double standInExit = std::atof(readText(row.exitTimeFile).c_str());
    if (standInExit > 0) figures.exitToExit = run.end - standInExit;
  }
  return figures;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

struct rowFigures {
  double seconds, exitToExit, peakMB;
};

rowFigures measure(const rowRun& row, int runs) {
  std::vector<double> seconds, exits, peaks;
  for (int i = 0; i < runs; ++i) {
    const runFigures run = runOnce(row);
    seconds.push_back(run.seconds);
    exits.push_back(run.exitToExit);
    peaks.push_back(run.peakMB);
  }
  return {median(seconds), median(exits), median(peaks)};
}

// One kind of output, on standard output or standard error, and how the
// proxy is run on it.
struct comparison {
  const char* kind;
  bool onError = false;
  std::string config;                 // for the proxy
  std::vector<std::string> arguments;  // for the proxy
};

const char* baseConfig = R"({"image":"example/report:1","root":"C:\\proj")";

// Rows for one kind of output: the stand-in alone, the relay, the proxy.
void compareRows(const comparison& c, const std::string& proxy, const std::string& standIn, const std::string& relay,
                 int runs, const std::string& exitTimeFile) {
  const rowFigures alone = measure({standIn, {}, "", c.onError}, runs);
  std::vector<std::string> relayArguments{standIn};
  if (c.onError) relayArguments.insert(relayArguments.begin(), "--stderr");
  const rowFigures floor = measure({relay, relayArguments, "", c.onError}, runs);
  setVariable("TARQ_DOCKER_PROXY_CONFIG", c.config);
  setVariable("TARQ_STANDIN_EXIT_TIME", exitTimeFile);
  const rowFigures proxied = measure({proxy, c.arguments, exitTimeFile, c.onError}, runs);
  setVariable("TARQ_STANDIN_EXIT_TIME", "");
  std::printf("| stand-in alone, %s | %.3f s | %.2fx | |\n", c.kind, alone.seconds, alone.seconds / floor.seconds);
  std::printf("| minimal relay, %s | %.3f s | 1.00x | |\n", c.kind, floor.seconds);
  std::printf("| the proxy, %s | %.3f s | %.2fx | exit to exit %.0f ms, peak working set %.0f MB |\n", c.kind,
              proxied.seconds, proxied.seconds / floor.seconds, proxied.exitToExit * 1e3, proxied.peakMB);
  std::fflush(stdout);
}

}  // namespace

int main() {
  const std::vector<std::string> words = commandArguments();
  if (words.size() < 5) {
    std::fprintf(stderr, "usage: wine_output_bench PROXY STAND-IN RELAY REPORT [RUNS] [TEXT]\n");
    return 2;
  }
  const std::string proxy = words[1], standInSource = words[2], relay = words[3], report = words[4];
  const int runs = words.size() > 5 ? std::max(1, std::atoi(words[5].c_str())) : 5;
  const std::string text = words.size() > 6 ? words[6] : std::string();

  // The stand-in as docker.exe in a folder of its own, found through PATH.
  const std::string folder = newTempFolder("tarq-bench-");
  const std::string standIn = folder + "\\docker.exe";
  copyProgram(standInSource, standIn);
  setVariable("PATH", folder);
  const std::string exitTimeFile = folder + "\\exit-time.txt";
  const std::string plain = std::string(baseConfig) + "}";

  const std::uint64_t size = fileSize(report);
  std::printf("Under Wine: %.1f MB on each row, output to NUL, median of %d runs\n\n", static_cast<double>(size) / 1e6,
              runs);
  std::printf("| run | time | against the relay | |\n|---|---|---|---|\n");
  setVariable("TARQ_STANDIN_STDOUT", report);
  compareRows({"JSON report", false, plain, {}}, proxy, standIn, relay, runs, exitTimeFile);
  setVariable("TARQ_STANDIN_STDOUT", "");
  setVariable("TARQ_STANDIN_STDOUT_SIZE", std::to_string(size));
  compareRows({"plain text", false, plain, {}}, proxy, standIn, relay, runs, exitTimeFile);
  setVariable("TARQ_STANDIN_STDOUT_SIZE", "");
  if (!text.empty()) {
    // The text names /tarq-host/1 as well: an argument outside the root mounts it.
    const std::vector<std::string> added{"D:\\shared\\lib\\x.h"};
    setVariable("TARQ_STANDIN_STDOUT", text);
    compareRows({"compiler text on stdout, translateText", false,
                 std::string(baseConfig) + R"(,"translateText":["stdout"]})", added},
                proxy, standIn, relay, runs, exitTimeFile);
    setVariable("TARQ_STANDIN_STDOUT", "");
    setVariable("TARQ_STANDIN_STDERR", text);
    compareRows({"compiler text on stderr, translateText", true,
                 std::string(baseConfig) + R"(,"translateText":["stderr"]})", added},
                proxy, standIn, relay, runs, exitTimeFile);
    setVariable("TARQ_STANDIN_STDERR", "");
  }

  removeFile(standIn);
  removeFile(exitTimeFile);
  removeFolder(folder);
  return 0;
}
