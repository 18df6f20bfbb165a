// What the Windows benchmarks share: their arguments, a folder of their
// own, and whole runs of a program timed from its start to its end.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarq::bench {

// The command line's words, host paths among them turned into the paths
// Wine shows for them (the host's root is Z:).
std::vector<std::string> commandArguments();

// Seconds on a steady clock.
double now();

// A new folder under the temporary folder, named by the prefix and this
// process.
std::string newTempFolder(const std::string& prefix);

// Each of these ends the benchmark with a message when it fails.
void makeFolder(const std::string& path);
void copyProgram(const std::string& from, const std::string& to);
void writeText(const std::string& path, const std::string& text);

// An empty value removes the variable.
void setVariable(const std::string& name, const std::string& value);
std::string readText(const std::string& path);
std::uint64_t fileSize(const std::string& path);
void removeFile(const std::string& path);
void removeFolder(const std::string& path);

struct timedRun {
  double seconds = 0;  // from the start of the process to its end
  double end = 0;      // now() at its end
  double peakMB = 0;   // its peak working set
};

// One whole run with standard input and output on NUL, and standard error
// on NUL or inherited. A run that cannot start or ends with a status other
// than 0 ends the benchmark.
timedRun runOnNul(const std::string& program, const std::vector<std::string>& arguments, bool errorToNul);

}  // namespace tarq::bench
