// Fuzzes command-line quoting against the proxy's own splitting rules. The
// input, split at NUL bytes, is a docker.exe argument vector: quoting it
// into a command line and splitting that again gives the vector back. The
// input read as a command line must split, and its arguments survive being
// quoted and split again.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "command/command_line.h"
#include "fuzz_check.h"

namespace tarq {
namespace {

std::vector<std::string> splitAtNul(std::string_view input) {
  std::vector<std::string> words;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = input.find('\0', start);
    words.emplace_back(input.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return words;
    start = end + 1;
  }
}

std::string joinQuoted(const std::vector<std::string>& words) {
  std::string line;
  for (const std::string& word : words) {
    if (!line.empty()) line.push_back(' ');
    line.append(quoteArgument(word));
  }
  return line;
}

void requireSameWords(const std::vector<std::string>& want, const std::vector<std::string>& got, std::string_view line) {
  bool same = want.size() == got.size();
  for (std::size_t i = 0; same && i < want.size(); ++i) same = want[i] == got[i];
  requireThat(same, "quoting then splitting gives the words back", line);
}

}  // namespace
}  // namespace tarq

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarq;
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  const std::vector<std::string> vector = splitAtNul(input);
  const std::string dockerLine = dockerCommandLine(vector);
  requireSameWords(vector, toolArguments(dockerLine), dockerLine);

  const std::vector<std::string> arguments = splitCommandLine(input);
  const std::string requoted = joinQuoted(arguments);
  requireSameWords(arguments, splitCommandLine(requoted), requoted);
  return 0;
}
