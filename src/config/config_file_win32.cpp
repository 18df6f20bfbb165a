/*
 * Finds the configuration's text on Windows, with one size-limited read that also tells whether
 * the file is there, and leaves decoding and messages to the portable functions.
 */
#include "config/config_file.h"
#include "system/program_file.h"
#include "system/system.h"

namespace tarq {

configText readConfigText() {
  const programPathResult program = programPath();
  if (!program.ok) return {false, {}, {}, "cannot find the program's own file: " + program.error};
  const std::string fileName = configFileName(program.path);
  const fileContents file = readFileIfPresent(fileName, configFileLimit);
  switch (file.outcome) {
    case fileLookup::read:
      return decodeConfigFile(fileName, file.bytes);
    case fileLookup::failed:
      return unreadableConfigFile(fileName, file.error);
    // Only absence reaches the variable; a file that fails to read ends the run instead of being
    // silently passed over.
    case fileLookup::absent:
      break;
  }
  return configFromVariable(program.path, environmentVariable("TARQ_DOCKER_PROXY_CONFIG"));
}

}  // namespace tarq
