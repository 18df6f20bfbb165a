/*
 * Turns the variable's value into a trace target, and builds the warning lines as text for the
 * caller to write. The tests in traceSettingFor run from exact values to the path check, so
 * whatever is left over gets the warning.
 */
#include "trace/trace_setting.h"

#include "paths/windows_path.h"
#include "system/fatal.h"

namespace tarq {
namespace {

// The value as the warning shows it: a control character would break the
// one line, so it shows as "?".
std::string shownValue(std::string_view value) {
  std::string shown(value);
  for (char& c : shown) {
    // Without the cast, where char is signed, bytes from 0x80 up would be negative and count as
    // below 0x20, turning every non-ASCII letter into question marks.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  return shown;
}

}  // namespace

traceSetting traceSettingFor(const std::optional<std::string>& value) {
  if (!value || value->empty() || *value == "0") return {};
  if (*value == "1") return {traceTarget::standardError, {}, {}};
  if (isAbsolutePath(*value)) return {traceTarget::file, *value, {}};
  return {traceTarget::none, {},
          messageLine("nothing is traced: " + std::string(traceVariable) + " is \"" + shownValue(*value) +
                              "\", not 0, 1 or an absolute path")};
}

std::string traceOpenWarning(std::string_view fileName, std::string_view reason) {
  return messageLine("nothing is traced: cannot open " + std::string(fileName) + ": " + std::string(reason));
}

std::string traceWriteWarning(std::string_view fileName, std::string_view reason) {
  return messageLine("tracing stopped: cannot write " + std::string(fileName) + ": " + std::string(reason));
}

}  // namespace tarq
