#include "command/docker_vector.h"

#include <gtest/gtest.h>

namespace tarq {
namespace {

TEST(MountValue, QuotesFieldsThatCouldChangeTheRecord) {
  struct Case {
    std::string_view source, target;
    bool readOnly;
    std::string_view want;
  };
  const Case cases[] = {
      {"C:\\proj", "/workspace", false, "type=bind,source=C:\\proj,target=/workspace"},
      {"C:\\proj\\", "/workspace", false, "type=bind,source=C:\\proj\\,target=/workspace"},
      {".", "/workspace", false, "type=bind,source=.,target=/workspace"},
      {"C:\\My Project", "/workspace", false, "type=bind,source=C:\\My Project,target=/workspace"},
      {"C:\\My, Files", "/workspace", false, "type=bind,\"source=C:\\My, Files\",target=/workspace"},
      {"D:\\docs", "/tarq-host/1", true, "type=bind,source=D:\\docs,target=/tarq-host/1,readonly"},
      {"C:\\a,b", "/tarq-host/1", true, "type=bind,\"source=C:\\a,b\",target=/tarq-host/1,readonly"},
      // A quote inside a quoted field is doubled; a quote alone forces quoting.
      {"C:\\x\",readonly=false", "/tarq-host/2", true,
       "type=bind,\"source=C:\\x\"\",readonly=false\",target=/tarq-host/2,readonly"},
      {"C:\\a\"b", "/tarq-host/1", true, "type=bind,\"source=C:\\a\"\"b\",target=/tarq-host/1,readonly"},
      // Line breaks would end the record for a CSV reader.
      {"C:\\a\nb", "/tarq-host/1", true, "type=bind,\"source=C:\\a\nb\",target=/tarq-host/1,readonly"},
      {"C:\\a\rb", "/tarq-host/1", true, "type=bind,\"source=C:\\a\rb\",target=/tarq-host/1,readonly"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.want, mountValue(c.source, c.target, c.readOnly)) << c.source;
  }
}

TEST(DockerVector, DefaultsGiveEightElements) {
  config settings{"example/tool:1", "C:\\proj", {}};
  const std::vector<std::string> vector = dockerVector(settings, {{"C:\\proj", "/workspace"}}, {});
  const std::vector<std::string> want = {
      "run", "--rm", "-i", "--mount", "type=bind,source=C:\\proj,target=/workspace",
      "-w",  "/workspace", "example/tool:1"};
  EXPECT_EQ(want, vector);
}

TEST(DockerVector, SectionsStandInOrder) {
  config settings{"example/tool:1", "C:\\proj", {"-e", "A=1", "-e", "A=1", ""}};
  const std::vector<pathMapping> mappings = {
      {"C:\\proj", "/workspace"}, {"D:\\docs", "/tarq-host/1"}, {"E:\\notes", "/tarq-host/2"}};
  const std::vector<std::string> vector =
      dockerVector(settings, mappings, {"/tarq-host/1/a.md", "--rm", "example/tool:1"});
  const std::vector<std::string> want = {
      "run", "--rm", "-i", "--mount", "type=bind,source=C:\\proj,target=/workspace",
      "-w", "/workspace",
      // ExtraArgs unchanged: repeated pair kept, empty text kept
      "-e", "A=1", "-e", "A=1", "",
      "--mount", "type=bind,source=D:\\docs,target=/tarq-host/1,readonly",
      "--mount", "type=bind,source=E:\\notes,target=/tarq-host/2,readonly",
      "example/tool:1",
      // tool arguments that look like options or the image stay after it
      "/tarq-host/1/a.md", "--rm", "example/tool:1"};
  EXPECT_EQ(want, vector);
}

}  // namespace
}  // namespace tarq
