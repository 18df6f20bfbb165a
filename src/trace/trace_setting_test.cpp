/*
 * Checks how values of the trace variable are sorted into targets, and the exact text of each
 * warning. The first test runs a table through traceSettingFor and compares all three fields of
 * the result, so a usable value must also leave the warning empty; the second calls the two
 * warning builders directly.
 */
#include "trace/trace_setting.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tarq {
namespace {

TEST(TraceSetting, ValuesOfTheVariable) {
  // junk and junkEnd frame the value as shown, so each rejected row spells out only that middle
  // part; a change to the wording in traceSettingFor has to be repeated here.
  const std::string junk = "tarq-docker-proxy: nothing is traced: TARQ_DOCKER_PROXY_TRACE is \"";
  const std::string junkEnd = "\", not 0, 1 or an absolute path\n";
  struct Case {
    // Optional, so that an unset variable and one set to the empty string are separate rows.
    std::optional<std::string> value;
    traceTarget target;
    std::string fileName, warning;
  };
  const Case cases[] = {
      {std::nullopt, traceTarget::none, "", ""},
      {"", traceTarget::none, "", ""},
      {"0", traceTarget::none, "", ""},
      {"1", traceTarget::standardError, "", ""},
      {"C:\\logs\\proxy.log", traceTarget::file, "C:\\logs\\proxy.log", ""},
      {"c:/logs/proxy.log", traceTarget::file, "c:/logs/proxy.log", ""},
      {"\\\\server\\share\\proxy.log", traceTarget::file, "\\\\server\\share\\proxy.log", ""},
      {"C:\\Logs\\\xC3\x9C" "bung.log", traceTarget::file, "C:\\Logs\\\xC3\x9C" "bung.log", ""},
      // relative: which folder it would land in depends on where the tool is run
      {"logs\\proxy.log", traceTarget::none, "", junk + "logs\\proxy.log" + junkEnd},
      {"proxy.log", traceTarget::none, "", junk + "proxy.log" + junkEnd},
      {"C:proxy.log", traceTarget::none, "", junk + "C:proxy.log" + junkEnd},
      {"\\logs\\proxy.log", traceTarget::none, "", junk + "\\logs\\proxy.log" + junkEnd},
      // junk, and near misses of 0 and 1
      {"yes", traceTarget::none, "", junk + "yes" + junkEnd},
      {"2", traceTarget::none, "", junk + "2" + junkEnd},
      {" 1", traceTarget::none, "", junk + " 1" + junkEnd},
      {"01", traceTarget::none, "", junk + "01" + junkEnd},
      {"true", traceTarget::none, "", junk + "true" + junkEnd},
      {"1\n", traceTarget::none, "", junk + "1?" + junkEnd},  // one line, whatever the value holds
  };
  for (const Case& c : cases) {
    // An unset value must not be dereferenced; the quotes also make an empty or space-led value
    // visible in a failure message.
    const std::string label = c.value ? "\"" + *c.value + "\"" : "unset";
    const traceSetting got = traceSettingFor(c.value);
    EXPECT_EQ(c.target, got.target) << label;
    EXPECT_EQ(c.fileName, got.fileName) << label;
    EXPECT_EQ(c.warning, got.warning) << label;
  }
}

// The expected lines include the program's prefix and the final newline, which the arguments
// passed in do not hold.
TEST(TraceSetting, Warnings) {
  EXPECT_EQ("tarq-docker-proxy: nothing is traced: cannot open C:\\gone\\p.log: The system cannot find the path "
            "specified.\n",
            traceOpenWarning("C:\\gone\\p.log", "The system cannot find the path specified."));
  EXPECT_EQ("tarq-docker-proxy: tracing stopped: cannot write C:\\p.log: There is not enough space on the disk.\n",
            traceWriteWarning("C:\\p.log", "There is not enough space on the disk."));
}

}  // namespace
}  // namespace tarq
