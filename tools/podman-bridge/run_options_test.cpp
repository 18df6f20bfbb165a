#include "run_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarq::bridge {
namespace {

TEST(RunOptions, ReadAsDockerReadsThem) {
  struct Case {
    std::vector<std::string> vector;
    bool run, interactive, terminal, signalProxy;
  };
  const Case cases[] = {
      {{"run", "--rm", "-i", "img"}, true, true, false, true},
      {{"run", "-t", "img"}, true, false, true, true},
      {{"run", "--tty", "img"}, true, false, true, true},
      {{"run", "-it", "img"}, true, true, true, true},
      {{"run", "-ti", "img"}, true, true, true, true},
      {{"run", "--rm", "-dit", "img"}, true, true, true, true},
      {{"run", "--tty=true", "--interactive=1", "img"}, true, true, true, true},
      {{"run", "-i", "-t", "--tty=false", "img"}, true, true, false, true},  // the last one counts
      {{"run", "-t=false", "-i=T", "img"}, true, true, false, true},
      {{"run", "--tty=maybe", "img"}, true, false, false, true},  // refused by docker: no terminal here
      {{"run", "--sig-proxy=false", "-i", "img"}, true, true, false, false},
      {{"container", "run", "-t", "img"}, true, false, true, true},
      // values that look like switches are values
      {{"run", "-e", "-t", "img"}, true, false, false, true},
      {{"run", "--env", "-t", "-i", "img"}, true, true, false, true},
      {{"run", "-et", "img"}, true, false, false, true},             // -e with the value "t"
      {{"run", "-ie", "X", "-t", "img"}, true, true, true, true},   // -i, then -e X
      {{"run", "--env=-t", "img"}, true, false, false, true},
      {{"run", "-w", "/workspace", "--mount", "type=bind,source=a,target=/b", "-t", "img"}, true, false, true, true},
      {{"run", "-h", "-t", "img"}, true, false, false, true},  // -h is the host name
      {{"run", "-m", "512m", "-t", "img"}, true, false, true, true},  // -m is the memory, a value
      // options after the image, or after "--", are the tool's
      {{"run", "-i", "img", "-t"}, true, true, false, true},
      {{"run", "--", "-t", "img"}, true, false, false, true},
      {{"run", "-i", "-", "-t"}, true, true, false, true},
      // not a run
      {{"version"}, false, false, false, true},
      {{"exec", "-it", "c", "sh"}, false, false, false, true},
      {{}, false, false, false, true},
  };
  for (const Case& c : cases) {
    std::string label;
    for (const std::string& argument : c.vector) label += argument + " ";
    const runOptions got = readRunOptions(c.vector);
    EXPECT_EQ(c.run, got.run) << label;
    EXPECT_EQ(c.interactive, got.interactive) << label;
    EXPECT_EQ(c.terminal, got.terminal) << label;
    EXPECT_EQ(c.signalProxy, got.signalProxy) << label;
  }
}

}  // namespace
}  // namespace tarq::bridge
