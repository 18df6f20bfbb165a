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

// The key against each of the three standard streams being a console or
// not: the tool gets a terminal, sized as the console's window, only with
// "auto" and all three on a console.
TEST(DockerVector, TerminalOnlyWithAutoAndThreeConsoles) {
  const std::string_view keys[] = {"", R"(,"terminal":null)", R"(,"terminal":"never")", R"(,"terminal":"auto")"};
  const std::vector<std::string> head = {"run", "--rm", "-i"};
  const std::vector<std::string> sized = {"run", "--rm", "-i", "-t", "-e", "COLUMNS=120", "-e", "LINES=30"};
  std::size_t checked = 0;
  for (const std::string_view key : keys) {
    const configResult loaded = loadConfig(R"({"image":"example/tool:1","root":"C:\\proj")" + std::string(key) + "}");
    ASSERT_TRUE(loaded.ok) << key;
    for (int streams = 0; streams < 8; ++streams) {
      const standardConsoles consoles{(streams & 1) != 0, (streams & 2) != 0, (streams & 4) != 0, 120, 30};
      const std::vector<std::string> vector = dockerVector(loaded.settings, {{"C:\\proj", "/workspace"}}, {"x"},
                                                           "/workspace", terminalOptions(loaded.settings.Terminal, consoles));
      const bool wanted = key.ends_with("\"auto\"") && streams == 7;
      const std::vector<std::string>& start = wanted ? sized : head;
      EXPECT_EQ(start, std::vector<std::string>(vector.begin(), vector.begin() + start.size())) << key << " " << streams;
      EXPECT_EQ(start.size() + 6, vector.size()) << key << " " << streams;  // the root mount, -w, image, argument
      EXPECT_EQ("--mount", vector[start.size()]) << key << " " << streams;
      ++checked;
    }
  }
  EXPECT_EQ(32u, checked);
}

// A console whose window cannot be read still gives the tool a terminal.
TEST(DockerVector, TerminalWithoutAWindowSize) {
  const std::vector<std::string> want = {"-t"};
  EXPECT_EQ(want, terminalOptions(terminalChoice::atConsole, {true, true, true, 0, 0}));
  EXPECT_EQ(want, terminalOptions(terminalChoice::atConsole, {true, true, true, 80, 0}));
}

}  // namespace
}  // namespace tarq
