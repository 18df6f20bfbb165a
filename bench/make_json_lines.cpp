// Writes the JSON Lines benchmark's input to standard output: a
// deterministic log of about the given number of megabytes (default 50),
// one record a line, as a JSON logger in a container writes it: a level, a
// time, the logger's name twice (a child's binding and the call's), a
// message naming a container path, now and then an error with its stack
// (escaped line feeds, paths in each frame), names with \u escapes, and
// records that name no path at all.
//
//   make_json_lines [megabytes]
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string sourcePath(unsigned n) {
  return "/workspace/src/module" + std::to_string(n % 40) + "/file" + std::to_string(n % 997) + ".js";
}

std::string dataPath(unsigned n) { return "/tarq-host/1/data/batch" + std::to_string(n % 211) + ".csv"; }

void appendRecord(std::string& out, unsigned n) {
  char line[1024];
  const std::string source = sourcePath(n), data = dataPath(n);
  const unsigned long long time = 1765800000000ull + n * 37ull;
  int length = 0;
  switch (n % 5) {
    case 0:
      length = std::snprintf(line, sizeof line,
                             "{\"level\":30,\"time\":%llu,\"pid\":7,\"name\":\"importer\",\"name\":\"%s\",\"msg\":\"read "
                             "%u rows from %s\"}\n",
                             time, data.c_str(), n % 5000, data.c_str());
      break;
    case 1:
      length = std::snprintf(line, sizeof line,
                             "{\"level\":50,\"time\":%llu,\"pid\":7,\"name\":\"importer\",\"err\":{\"type\":\"Error\","
                             "\"message\":\"ENOENT: no such file, open '%s'\",\"stack\":\"Error: ENOENT: no such file, "
                             "open '%s'\\n    at parse (%s:%u:%u)\\n    at Object.<anonymous> (/workspace/index.js:12:3)\\n"
                             "    at Module._compile (node:internal/modules/cjs/loader:1521:14)\"},\"msg\":\"ENOENT\"}\n",
                             time, data.c_str(), data.c_str(), source.c_str(), n % 400 + 1, n % 60 + 1);
      break;
    case 2:
      length = std::snprintf(line, sizeof line,
                             "{\"level\": \"info\", \"ts\": %llu.%03u, \"caller\": \"%s:%u\", \"msg\": \"caf\\u00e9 "
                             "r\\u00e9sum\\u00e9 written\", \"file\": \"/workspace/out/r\\u00e9sum\\u00e9%u.txt\", "
                             "\"ratio\": 1.50e0}\n",
                             time / 1000, n % 1000, source.c_str(), n % 400 + 1, n % 97);
      break;
    case 3:
      length = std::snprintf(line, sizeof line,
                             "{\"level\":20,\"time\":%llu,\"pid\":7,\"hostname\":\"build-%u\",\"msg\":\"request "
                             "completed\",\"req\":{\"method\":\"GET\",\"url\":\"/api/items/%u\"},\"responseTime\":%u}\n",
                             time, n % 8, n, n % 900);
      break;
    default:
      length = std::snprintf(line, sizeof line,
                             "{\"level\":40,\"time\":%llu,\"pid\":7,\"name\":\"importer\",\"msg\":\"skipped\","
                             "\"files\":[\"%s\",\"/workspace/out/\",\"%s\"],\"count\":%u}\n",
                             time, source.c_str(), data.c_str(), n % 3);
      break;
  }
  out.append(line, static_cast<std::size_t>(length));
}

}  // namespace

int main(int argc, char** argv) {
  const double megabytes = argc > 1 ? std::atof(argv[1]) : 50;
  const std::size_t target = static_cast<std::size_t>(megabytes * 1e6);
  std::string out;
  out.reserve(target + 1024);
  for (unsigned n = 0; out.size() < target; ++n) appendRecord(out, n);
  return std::fwrite(out.data(), 1, out.size(), stdout) == out.size() ? 0 : 1;
}
