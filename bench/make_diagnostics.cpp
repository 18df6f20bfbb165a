// Writes the text benchmark's input to standard output: deterministic
// compiler-like text of about the given number of megabytes (default 50)
// where every line names a container path, as a build in a container prints
// it: gcc and clang diagnostics (some coloured), include chains, MSVC-style
// locations, Python tracebacks, with system headers beside them.
//
//   make_diagnostics [megabytes]
#include <cstdio>
#include <cstdlib>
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

}  // namespace

int main(int argc, char** argv) {
  const double megabytes = argc > 1 ? std::atof(argv[1]) : 50;
  const std::size_t target = static_cast<std::size_t>(megabytes * 1e6);
  std::string out;
  out.reserve(target + 512);
  for (unsigned n = 0; out.size() < target; ++n) appendLine(out, n);
  return std::fwrite(out.data(), 1, out.size(), stdout) == out.size() ? 0 : 1;
}
