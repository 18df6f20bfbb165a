// Fuzzes the decoding of TARQ_DOCKER_PROXY_CONFIG: it never crashes, and
// every failure is one of the two fatal messages, the first with a one-line
// description and the second with none. The same bytes as the file beside a
// copy of the proxy: one line naming the file, and where the bytes are
// plain UTF-8, the variable's outcome with the file's path in its place.
#include <cstdint>
#include <string_view>

#include "config/config.h"
#include "config/config_file.h"
#include "fuzz_check.h"
#include "json_tree.h"

namespace {

using namespace tarq;

// A path that fatal must never read as a format.
constexpr std::string_view fileName = "C:\\100% %v\\lint.exe.json";

void checkAsFile(std::string_view input, const configResult& fromVariable) {
  const configText text = decodeConfigFile(fileName, input);
  if (!text.ok) {
    requireThat(text.message.starts_with("invalid " + std::string(fileName) + ": "), "a refused file is named", input,
                text.message);
    requireThat(text.message.find_first_of("\r\n") == std::string::npos, "the refusal is one line", input,
                text.message);
    return;
  }
  const configResult fromFile = loadConfig(text.text, fileName);
  requireThat(fromFile.ok || fromFile.format == "%v", "a file's message is the argument of %v", input, fromFile.format);
  if (!fromFile.ok) {
    requireThat(fromFile.argument.find(fileName) != std::string::npos, "a file's message names it", input,
                fromFile.argument);
  }
  if (text.text != input) return;  // a byte order mark, or UTF-16
  requireThat(fromFile.ok == fromVariable.ok, "plain UTF-8 reads as the variable does", input);
  if (fromFile.ok) {
    requireThat(fromFile.settings.Image == fromVariable.settings.Image &&
                    fromFile.settings.Root == fromVariable.settings.Root &&
                    fromFile.settings.ExtraArgs == fromVariable.settings.ExtraArgs,
                "a file's settings are the variable's", input);
    return;
  }
  // The placeholder first: the path holds "%v" too. The variable's name
  // stands in the format, before the description.
  std::string want(fromVariable.format);
  if (const std::size_t placeholder = want.find("%v"); placeholder != std::string::npos) {
    want.replace(placeholder, 2, fromVariable.argument);
  }
  want.replace(want.find("TARQ_DOCKER_PROXY_CONFIG"), std::string_view("TARQ_DOCKER_PROXY_CONFIG").size(), fileName);
  requireThat(want == fromFile.argument, "a file's message is the variable's, naming the file", want,
              fromFile.argument);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const configResult result = loadConfig(input);
  checkAsFile(input, result);
  if (result.ok) {
    requireThat(!result.settings.Image.empty() && !result.settings.Root.empty(), "an accepted config has image and root",
                input);
    return 0;
  }
  const bool invalid = result.format == "invalid TARQ_DOCKER_PROXY_CONFIG: %v";
  const bool incomplete = result.format == "TARQ_DOCKER_PROXY_CONFIG must specify image and root";
  requireThat(invalid || incomplete, "a failure has one of the two message forms", input, result.format);
  if (incomplete) {
    requireThat(result.argument.empty(), "the validation message takes no argument", input, result.argument);
  } else {
    requireThat(!result.argument.empty(), "the invalid message has a description", input);
    requireThat(result.argument.find_first_of("\r\n") == std::string_view::npos, "the description is one line", input,
                result.argument);
  }
  // A syntax error anywhere is what gets reported.
  if (!oracle::readJSON(input).ok) requireThat(invalid, "text that is not JSON is reported as invalid", input);
  return 0;
}
