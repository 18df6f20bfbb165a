/*
 * Writes the line first, as nothing runs after exitProcess.
 */
#include "system/fatal.h"
#include "system/system.h"

namespace tarq {

void fatal(std::string_view format, std::string_view argument) {
  writeStandardError(fatalLine(format, argument));
  exitProcess(1);
}

}  // namespace tarq
