#include "trace/environment_masking.h"

#include "command/docker_run_switches.h"

namespace tarq {
namespace {

// NAME=VALUE becomes NAME=***; a word without "=" names a variable whose
// value docker.exe takes from its environment, and stays.
void maskAfterName(std::string& word, std::size_t valueStart) {
  const std::size_t equals = word.find('=', valueStart);
  if (equals == std::string::npos) return;
  word.replace(equals + 1, std::string::npos, maskedValue);
}

// Where the value of the option in a word of one-letter options begins, and
// whether that option is -e: the first letter that is no switch takes the
// rest of the word (after one "=", as in -e=NAME=VALUE) or, when nothing
// follows it, the next word. npos when every letter is a switch.
struct letterValue {
  std::size_t start = std::string::npos;
  bool environment = false;
};

letterValue valueOfLetters(std::string_view word) {
  for (std::size_t i = 1; i < word.size(); ++i) {
    if (isDockerRunShortSwitch(word[i])) continue;
    std::size_t start = i + 1;
    if (start < word.size() && word[start] == '=') ++start;
    return {start, word[i] == 'e'};
  }
  return {};
}

}  // namespace

std::vector<std::string> maskEnvironmentValues(std::vector<std::string> vector, std::size_t image) {
  const std::size_t end = image < vector.size() ? image : vector.size();
  for (std::size_t i = 0; i < end; ++i) {
    std::string& word = vector[i];
    const bool nextWord = i + 1 < end;
    if (word == "--env") {
      if (nextWord) maskAfterName(vector[++i], 0);
    } else if (word.starts_with("--env=")) {
      maskAfterName(word, std::string_view("--env=").size());
    } else if (word.size() > 1 && word[0] == '-' && word[1] != '-') {
      const letterValue value = valueOfLetters(word);
      if (value.start == std::string::npos) continue;
      if (value.start < word.size()) {
        if (value.environment) maskAfterName(word, value.start);
      } else if (nextWord) {
        ++i;  // the option's value, whatever it looks like
        if (value.environment) maskAfterName(vector[i], 0);
      }
    }
  }
  return vector;
}

}  // namespace tarq
