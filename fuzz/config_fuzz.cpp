// Fuzzes the decoding of TARQ_DOCKER_PROXY_CONFIG: it never crashes, and
// every failure is one of the two fatal messages, the first with a one-line
// description and the second with none.
#include <cstdint>
#include <string_view>

#include "config/config.h"
#include "fuzz_check.h"
#include "json_tree.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarq;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const configResult result = loadConfig(input);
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
