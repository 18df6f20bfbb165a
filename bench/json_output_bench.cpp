// Output translation on a large, realistic tool report, against jq and
// Python's json module doing the same job.
//
//   json_output_bench [size-in-MB]
//
// Figures:
// - throughput: input bytes / wall time of translateJSONOutput, the input
//   already in memory; "first run" is measured in a fresh child process (every
//   page touched for the first time, as in the proxy: the figure that counts
//   against jq and python3, which also run once per process), "warm" is the
//   best of a few repeated runs in this process;
// - peak memory: in that fresh child, the growth of the peak resident size
//   (VmHWM) from before the report is read into memory to after the
//   translation, so it covers the input, the written output and whatever
//   the translation keeps beside them;
// - jq and python3: wall time, cpu time and ru_maxrss of the whole process
//   (wait4), reading the report file and writing to /dev/null;
// - cpu time (user + system) is printed beside wall time because the
//   machine is shared: it moves less when other work competes for the cores.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "translate/output_translation.h"

extern char** environ;

namespace {

using clockType = std::chrono::steady_clock;

const std::vector<tarq::pathMapping> benchMappings = {
    {"C:\\Users\\dev\\project", "/workspace"},
    {"D:\\shared\\lib", "/tarq-host/1"},
    {"C:\\Program Files\\sdk\\include", "/tarq-host/2"},
    {"E:\\vendor", "/tarq-host/3"},
};

void appendFinding(std::string& out, unsigned n, const std::string& path) {
  static const char* severities[] = {"error", "warning", "info", "hint"};
  static const char* rules[] = {"no-unused-vars", "max-line-length", "unsafe-cast", "shadowed-name", "dead-code"};
  char buffer[1024];
  const int length = std::snprintf(
      buffer, sizeof buffer,
      "      {\n"
      "        \"line\": %u,\n"
      "        \"column\": %u,\n"
      "        \"endLine\": %u,\n"
      "        \"severity\": \"%s\",\n"
      "        \"ruleId\": \"%s\",\n"
      "        \"message\": \"value 'v%u' is compared with x < %u && y > %u in \\\"%s\\\"\",\n"
      "        \"fixable\": %s,\n"
      "        \"confidence\": %.4f,\n"
      "        \"related\": [\n"
      "          \"/tarq-host/%u/include/module%u/types%u.h\",\n"
      "          \"/workspace/src/shared/util%u.cpp\"\n"
      "        ],\n"
      "        \"file\": \"%s\"\n"
      "      }",
      n % 5000 + 1, n % 120, n % 5000 + 3, severities[n % 4], rules[n % 5], n, n % 97, n % 13, path.c_str(),
      n % 3 == 0 ? "true" : "false", (n % 1000) / 1000.0 + 0.0001, n % 3 + 1, n % 41, n % 17, n % 23,
      path.c_str());
  out.append(buffer, static_cast<std::size_t>(length));
}

// A pretty-printed report: an object keyed by container paths, each holding
// an array of findings.
std::string makeReport(std::size_t targetBytes) {
  std::string out = "{\n";
  unsigned finding = 0;
  for (unsigned file = 0; out.size() < targetBytes; ++file) {
    const std::string path = file % 5 == 4 ? "/tarq-host/1/lib/part" + std::to_string(file) + "/code.cpp"
                                           : "/workspace/src/dir" + std::to_string(file % 100) + "/file" +
                                                 std::to_string(file) + ".cpp";
    if (file > 0) out += ",\n";
    out += "  \"" + path + "\": [\n";
    for (unsigned i = 0; i < 1 + file % 9; ++i) {
      if (i > 0) out += ",\n";
      appendFinding(out, finding++, path);
    }
    out += "\n  ]";
  }
  out += "\n}\n";
  return out;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  std::string data(static_cast<std::size_t>(in.tellg()), '\0');
  in.seekg(0);
  in.read(data.data(), static_cast<std::streamsize>(data.size()));
  return data;
}

// The peak resident size of this process image. (ru_maxrss would carry
// the parent's peak across exec.)
long peakResidentKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return 0;
}

double secondsSince(clockType::time_point start) {
  return std::chrono::duration<double>(clockType::now() - start).count();
}

double cpuSeconds(const rusage& usage) {
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double ownCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return cpuSeconds(usage);
}

// The fresh-process measurement: one translation, first touch included.
// Its wall and cpu seconds also go to figuresPath for the comparison.
int measureInChild(const std::string& path, const std::string& figuresPath) {
  const long before = peakResidentKiB();
  std::string input = readFile(path);
  const double inputMB = static_cast<double>(input.size()) / 1e6;
  const auto start = clockType::now();
  const double cpuStart = ownCpuSeconds();
  std::string output = tarq::translateJSONOutput(std::move(input), benchMappings);
  const double seconds = secondsSince(start);
  const double cpu = ownCpuSeconds() - cpuStart;
  const double peakMB = static_cast<double>(peakResidentKiB() - before) * 1024 / 1e6;
  std::printf("first run (fresh process): %.1f ms (cpu %.1f ms), %.0f MB/s; peak memory %.1f MB = %.2f x input "
              "(output %.1f MB)\n",
              seconds * 1e3, cpu * 1e3, inputMB / seconds, peakMB, peakMB / inputMB,
              static_cast<double>(output.size()) / 1e6);
  std::ofstream(figuresPath) << seconds << ' ' << cpu << '\n';
  return 0;
}

struct processFigures {
  bool ok = false;
  double seconds = 0;
  double cpuSeconds = 0;
  double peakMB = 0;
};

processFigures runProcess(const std::vector<std::string>& args, const std::string& stdoutPath) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!stdoutPath.empty()) {
    posix_spawn_file_actions_addopen(&actions, 1, stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  }
  processFigures figures;
  const auto start = clockType::now();
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return figures;
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  figures.seconds = secondsSince(start);
  figures.cpuSeconds = cpuSeconds(usage);
  figures.peakMB = static_cast<double>(usage.ru_maxrss) * 1024 / 1e6;
  figures.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return figures;
}

const char* jqProgram = R"JQ(
def tr: . as $s
  | first(($maps[] | . as $m | select($s == $m[0] or ($s | startswith($m[0] + "/")))
           | $m[1] + ($s[($m[0] | length):] | split("/") | join("\\"))), $s);
walk(if type == "string" then tr
     elif type == "object" then with_entries(.key |= tr)
     else . end)
)JQ";

const char* pythonProgram = R"PY(
import json, sys
maps = json.loads(sys.argv[2])
def tr(s):
    for c, h in maps:
        if s == c or s.startswith(c + "/"):
            return h + s[len(c):].replace("/", "\\")
    return s
def walk(v):
    if isinstance(v, str): return tr(v)
    if isinstance(v, list): return [walk(x) for x in v]
    if isinstance(v, dict): return {tr(k): walk(x) for k, x in v.items()}
    return v
with open(sys.argv[1], "rb") as f: data = json.loads(f.read())
sys.stdout.write(json.dumps(walk(data), sort_keys=True, separators=(",", ":"), ensure_ascii=False) + "\n")
)PY";

std::string mappingsAsJSON() {
  std::string out = "[";
  for (const tarq::pathMapping& m : benchMappings) {
    if (out.size() > 1) out += ",";
    out += "[";
    tarq::appendJSONString(m.container, out);
    out += ",";
    tarq::appendJSONString(m.host, out);
    out += "]";
  }
  return out + "]";
}

// Our figures: one fresh run (as the proxy runs) and the best warm one.
struct ourFigures {
  double freshSeconds, freshCpu, warmSeconds, warmCpu;
};

void printTool(const char* name, const processFigures& tool, double inputMB, const ourFigures& ours) {
  if (!tool.ok) {
    std::printf("%-8s failed or missing\n", name);
    return;
  }
  std::printf("%-8s %.2f s (cpu %.2f s), %.1f MB/s, peak %.1f MB; translateJSONOutput is %.1fx faster fresh "
              "(cpu %.1fx), %.1fx warm\n",
              name, tool.seconds, tool.cpuSeconds, inputMB / tool.seconds, tool.peakMB,
              tool.seconds / ours.freshSeconds, tool.cpuSeconds / ours.freshCpu, tool.seconds / ours.warmSeconds);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--measure") return measureInChild(argv[2], argv[3]);
  const double sizeMB = argc > 1 ? std::atof(argv[1]) : 50;
  const std::string report = makeReport(static_cast<std::size_t>(sizeMB * 1e6));
  const double inputMB = static_cast<double>(report.size()) / 1e6;
  char directory[] = "/tmp/json_output_bench.XXXXXX";
  if (mkdtemp(directory) == nullptr) return 1;
  const std::string reportPath = std::string(directory) + "/report.json";
  std::ofstream(reportPath, std::ios::binary) << report;
  std::printf("report: %.1f MB pretty-printed JSON\n", inputMB);

  std::fflush(stdout);
  const std::string figuresPath = std::string(directory) + "/fresh.txt";
  const processFigures child = runProcess({"/proc/self/exe", "--measure", reportPath, figuresPath}, "");
  if (!child.ok) std::printf("first run (fresh process) failed\n");
  ourFigures ours{};
  std::ifstream(figuresPath) >> ours.freshSeconds >> ours.freshCpu;

  double best = 1e9, bestCpu = 1e9;
  std::size_t outputSize = 0;
  for (int run = 0; run < 5; ++run) {
    std::string input = report;
    const auto start = clockType::now();
    const double cpuStart = ownCpuSeconds();
    const std::string output = tarq::translateJSONOutput(std::move(input), benchMappings);
    best = std::min(best, secondsSince(start));
    bestCpu = std::min(bestCpu, ownCpuSeconds() - cpuStart);
    outputSize = output.size();
  }
  std::printf("warm (best of 5): %.1f ms (cpu %.1f ms), %.0f MB/s, output %.1f MB\n", best * 1e3, bestCpu * 1e3,
              inputMB / best, static_cast<double>(outputSize) / 1e6);
  ours.warmSeconds = best;
  ours.warmCpu = bestCpu;

  const std::string maps = mappingsAsJSON();
  const processFigures jq = runProcess({"jq", "-c", "-S", "--argjson", "maps", maps, jqProgram, reportPath}, "/dev/null");
  const processFigures python = runProcess({"python3", "-c", pythonProgram, reportPath, maps}, "/dev/null");
  printTool("jq", jq, inputMB, ours);
  printTool("python3", python, inputMB, ours);
  const processFigures* faster = nullptr;
  for (const processFigures* tool : {&jq, &python}) {
    if (tool->ok && (faster == nullptr || tool->seconds < faster->seconds)) faster = tool;
  }
  if (faster != nullptr && ours.freshSeconds > 0) {
    std::printf("against the faster of jq and python3: %.1fx the throughput fresh (cpu time: %.1fx), %.1fx warm\n",
                faster->seconds / ours.freshSeconds, faster->cpuSeconds / ours.freshCpu, faster->seconds / best);
  }
  std::remove(reportPath.c_str());
  std::remove(figuresPath.c_str());
  rmdir(directory);
  return 0;
}
