#include "trace/environment_masking.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarq {
namespace {

// One row per docker option form: the words between the head and the
// image, then the tool's arguments, which are never masked.
TEST(EnvironmentMasking, ValuesOfDockersEnvironmentOptions) {
  struct Case {
    std::vector<std::string> options, want;
    std::vector<std::string> tool = {};
  };
  const Case cases[] = {
      {{"-e", "TOKEN=s3cret"}, {"-e", "TOKEN=***"}},
      {{"--env", "TOKEN=s3cret"}, {"--env", "TOKEN=***"}},
      {{"--env=TOKEN=s3cret"}, {"--env=TOKEN=***"}},
      {{"-eTOKEN=s3cret"}, {"-eTOKEN=***"}},
      {{"-e=TOKEN=s3cret"}, {"-e=TOKEN=***"}},
      {{"-ie", "TOKEN=s3cret"}, {"-ie", "TOKEN=***"}},  // switches before e
      {{"-itTOKEN=s3cret"}, {"-itTOKEN=s3cret"}},       // no e: -t takes no value, T is an option of its own
      {{"-e", "TOKEN=a=b c"}, {"-e", "TOKEN=***"}},     // everything after the first "="
      {{"-e", "TOKEN="}, {"-e", "TOKEN=***"}},          // an empty value is hidden too
      {{"-e", "=x"}, {"-e", "=***"}},
      // the value from docker.exe's environment: nothing to hide
      {{"-e", "HOME"}, {"-e", "HOME"}},
      {{"--env=HOME"}, {"--env=HOME"}},
      {{"-eHOME"}, {"-eHOME"}},
      // other options stay, and so do their values
      {{"--env-file", "C:\\\\env.list"}, {"--env-file", "C:\\\\env.list"}},
      {{"--env-file=a=b"}, {"--env-file=a=b"}},
      {{"-w", "-e", "-e", "X=1"}, {"-w", "-e", "-e", "X=***"}},  // -w takes the first -e as its value
      {{"--label", "k=v", "-l", "a=b", "--network=none"}, {"--label", "k=v", "-l", "a=b", "--network=none"}},
      {{"--ENV", "X=1", "-E", "Y=2"}, {"--ENV", "X=1", "-E", "Y=2"}},  // docker's options are case-sensitive
      // several, and repeated
      {{"-e", "A=1", "--env", "B=2", "-e", "A=1", "--rm"}, {"-e", "A=***", "--env", "B=***", "-e", "A=***", "--rm"}},
      // after the image everything is the tool's
      {{"-e", "A=1"}, {"-e", "A=***"}, {"-e", "B=2", "--env=C=3", "-eD=4"}},
      {{}, {}, {"--env", "X=1"}},
      // -e as the last option: its value would be the image, which is not masked
      {{"-e"}, {"-e"}, {"X=1"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> vector = {"run", "--rm", "-i", "--mount", "type=bind,source=C:\\\\p,target=/workspace",
                                       "-w", "/workspace"};
    vector.insert(vector.end(), c.options.begin(), c.options.end());
    const std::size_t image = vector.size();
    vector.push_back("example/tool:1");
    vector.insert(vector.end(), c.tool.begin(), c.tool.end());
    std::vector<std::string> want(vector.begin(), vector.begin() + 7);
    want.insert(want.end(), c.want.begin(), c.want.end());
    want.insert(want.end(), vector.begin() + static_cast<std::ptrdiff_t>(image), vector.end());
    EXPECT_EQ(want, maskEnvironmentValues(vector, image)) << ::testing::PrintToString(c.options);
  }
}

// An image position beyond the vector masks up to its end.
TEST(EnvironmentMasking, ImageBeyondTheVector) {
  EXPECT_EQ((std::vector<std::string>{"-e", "A=***"}), maskEnvironmentValues({"-e", "A=1"}, 5));
  EXPECT_EQ((std::vector<std::string>{"-e", "A=1"}), maskEnvironmentValues({"-e", "A=1"}, 0));
}

}  // namespace
}  // namespace tarq
