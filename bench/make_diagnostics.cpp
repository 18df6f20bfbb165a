// Writes a text benchmark's input to standard output, deterministic, of
// about the given number of megabytes (default 50):
// - compiler-like text where every line names a container path, as a build
//   in a container prints it: gcc and clang diagnostics (some coloured),
//   include chains, MSVC-style locations, Python tracebacks, with system
//   headers beside them;
// - with --json-lines, a log of one record a line, as a JSON logger in a
//   container writes it: a level, a time, the logger's name twice (a
//   child's binding and the call's), a message naming a container path,
//   now and then an error with its stack (escaped line feeds, paths in each
//   frame), names with \u escapes, and records that name no path at all.
//
//   make_diagnostics [--json-lines] [megabytes]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string sourcePath(unsigned n) {
  return "/workspace/src/module" + std::to_string(n % 40) + "/file" + std::to_string(n % 997) + ".cpp";
}

std::string headerPath(unsigned n) {
  return "/tarq-host/1/include/lib" + std::to_string(n % 13) + "/types" + std::to_string(n % 31) + ".h";
}

void appendLine(std::string& out, unsigned n) {
  char line[512];
  const std::string source = sourcePath(n), header = headerPath(n);
  const unsigned row = n % 4000 + 1, column = n % 80 + 1;
  int length = 0;
  switch (n % 8) {
    case 0:
      length = std::snprintf(line, sizeof line, "%s:%u:%u: warning: unused variable 'value%u' [-Wunused-variable]\n",
                             source.c_str(), row, column, n);
      break;
    case 1:
      length = std::snprintf(line, sizeof line, "In file included from %s:%u,\n", header.c_str(), row);
      break;
    case 2:
      length = std::snprintf(line, sizeof line,
                             "\x1b[01m\x1b[K%s:%u:%u:\x1b[m\x1b[K \x1b[01;31m\x1b[Kerror: \x1b[m\x1b[K'size_t' was "
                             "not declared in this scope; see /usr/include/stdlib.h\n",
                             source.c_str(), row, column);
      break;
    case 3:
      length = std::snprintf(line, sizeof line, "%s(%u,%u): error C2065: 'count%u': undeclared identifier\n",
                             source.c_str(), row, column, n);
      break;
    case 4:
      length = std::snprintf(line, sizeof line, "  File \"/workspace/tools/gen%u.py\", line %u, in <module>\n", n % 17,
                             row);
      break;
    case 5:
      length = std::snprintf(line, sizeof line, "%s:%u:%u: note: declared here (/usr/include/c++/12/bits/stl_vector.h)\n",
                             header.c_str(), row, column);
      break;
    case 6:
      length = std::snprintf(line, sizeof line, "[%3u%%] Building CXX object CMakeFiles/app.dir%s.o -c %s\n", n % 100,
                             source.c_str(), source.c_str());
      break;
    default:
      length = std::snprintf(line, sizeof line, "    %u | #include \"%s\"\n", row, header.c_str());
      break;
  }
  out.append(line, static_cast<std::size_t>(length));
}

std::string scriptPath(unsigned n) {
  return "/workspace/src/module" + std::to_string(n % 40) + "/file" + std::to_string(n % 997) + ".js";
}

std::string dataPath(unsigned n) { return "/tarq-host/1/data/batch" + std::to_string(n % 211) + ".csv"; }

void appendRecord(std::string& out, unsigned n) {
  char line[1024];
  const std::string source = scriptPath(n), data = dataPath(n);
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
  const bool jsonLines = argc > 1 && std::strcmp(argv[1], "--json-lines") == 0;
  if (jsonLines) --argc, ++argv;
  const double megabytes = argc > 1 ? std::atof(argv[1]) : 50;
  const std::size_t target = static_cast<std::size_t>(megabytes * 1e6);
  std::string out;
  out.reserve(target + 1024);
  for (unsigned n = 0; out.size() < target; ++n) jsonLines ? appendRecord(out, n) : appendLine(out, n);
  return std::fwrite(out.data(), 1, out.size(), stdout) == out.size() ? 0 : 1;
}
