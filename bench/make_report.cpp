// Writes the benchmark's input to standard output: a deterministic,
// pretty-printed JSON report of about the given number of megabytes
// (default 50), as a linter might print it. Its object members are keyed by
// container paths, and each finding names more of them.
//
//   make_report [megabytes]
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Builds the whole report in one string and writes it with a single call at the end. The main loop
// adds one member per file until the target size is reached, and appendFinding formats each
// finding of that file. A counter that runs on across files picks the values by remainders, so the
// same size gives the same bytes.
void appendFinding(std::string& out, unsigned n, const std::string& path) {
  static const char* severities[] = {"error", "warning", "info", "hint"};
  static const char* rules[] = {"no-unused-vars", "max-line-length", "unsafe-cast", "shadowed-name", "dead-code"};
  char buffer[1024];
  // The result is the untruncated length, so a finding, which holds the path twice, must stay
  // under 1024 bytes for the append below.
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

}  // namespace

int main(int argc, char** argv) {
  const double megabytes = argc > 1 ? std::atof(argv[1]) : 50;
  const std::size_t target = static_cast<std::size_t>(megabytes * 1e6);
  std::string out = "{\n";
  unsigned finding = 0;
  // Size is checked only between files, so the last one may overshoot; a target of 0 leaves an
  // empty object.
  for (unsigned file = 0; out.size() < target; ++file) {
    // Files 4, 9, 14 and so on go under the second root; the file number keeps keys unique when
    // directories repeat.
    const std::string path = file % 5 == 4 ? "/tarq-host/1/lib/part" + std::to_string(file) + "/code.cpp"
                                           : "/workspace/src/dir" + std::to_string(file % 100) + "/file" +
                                                 std::to_string(file) + ".cpp";
    if (file > 0) out += ",\n";
    out += "  \"" + path + "\": [\n";
    // One to nine findings: file 8 gets nine, file 9 one again.
    for (unsigned i = 0; i < 1 + file % 9; ++i) {
      if (i > 0) out += ",\n";
      appendFinding(out, finding++, path);
    }
    out += "\n  ]";
  }
  out += "\n}\n";
  // A short write exits with 1.
  return std::fwrite(out.data(), 1, out.size(), stdout) == out.size() ? 0 : 1;
}
