#include "arguments/argument_rules.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "arguments/argument_translation.h"
#include "command/docker_vector.h"
#include "paths/container_path.h"
#include "paths/windows_path.h"
#include "test_seed.h"
#include "text/case_fold.h"

namespace tarq {
namespace {

const std::string longName(300, 'L');  // a current folder beyond MAX_PATH

// What a run under the rules gives: the tool arguments, the whole vector and
// the mapping list. The file system is played by `disk`, the paths that
// exist, folders with a trailing backslash; the rules get the answers to exactly the questions pathsToAsk
// puts, so a question it fails to put shows up as a wrong translation.
struct runResult {
  std::vector<std::string> tool, vector;
  std::vector<pathMapping> mappings;
};

runResult runWithRules(const config& settings, std::string_view current, const std::vector<std::string>& disk,
                       const std::vector<std::string>& arguments) {
  argumentRules rules = argumentRulesFor(settings);
  if (rules.fromCurrentFolder) rules.currentFolder = current;
  for (const std::string& asked : pathsToAsk(arguments, rules)) {
    for (const std::string& present : disk) {
      const bool folder = present.ends_with('\\');
      const bool found = asked == present || (folder && asked + '\\' == present);
      if (found) rules.existingPaths.insert(asked);
    }
  }
  runResult result;
  result.mappings = makeMappingList(settings.Root);
  result.tool = translateArguments(arguments, result.mappings, rules);
  result.vector = dockerVector(settings, result.mappings, std::vector<std::string>(result.tool),
                               containerWorkingFolder(rules, result.mappings).container);
  return result;
}

config currentFolderConfig(std::string root, std::vector<std::string> pathOptions = {}) {
  config settings{"example/tool:1", std::move(root), {}};
  settings.PathOptions = std::move(pathOptions);
  settings.WorkingFolder = workingFolderChoice::current;
  return settings;
}

// The vector a run with one argument should give: the working folder, at
// most one added mount, the tool argument.
std::vector<std::string> expectedVector(const config& settings, std::string_view workingFolder,
                                        std::string_view addedHost, std::string_view tool) {
  std::vector<std::string> want = {"run", "--rm", "-i", "--mount", mountValue(settings.Root, "/workspace", false),
                                   "-w", std::string(workingFolder)};
  if (!addedHost.empty()) want.insert(want.end(), {"--mount", mountValue(addedHost, "/tarq-host/1", true)});
  want.insert(want.end(), {settings.Image, std::string(tool)});
  return want;
}

// workingFolder "current": one argument per row, root C:\docs unless the
// row says otherwise.
TEST(CurrentFolder, OneArgumentRuns) {
  struct Case {
    std::string current;
    std::vector<std::string> disk;  // the paths that exist; folders end in a backslash
    std::string argument, tool;
    std::string addedHost;  // the read-only mount the argument adds; empty for none
    std::string workingFolder;
    std::string root = "C:\\docs";
  };
  const std::string sub = "C:\\docs\\src";
  const std::string deep = "C:\\docs\\" + longName;
  const Case cases[] = {
      // in a subfolder of the root
      {sub, {}, ".\\README.txt", "/workspace/src/README.txt", "", "/workspace/src"},
      {sub, {}, "..\\README.txt", "/workspace/README.txt", "", "/workspace/src"},
      {sub, {}, "./README.txt", "/workspace/src/README.txt", "", "/workspace/src"},
      {sub, {}, "../x/y.c", "/workspace/x/y.c", "", "/workspace/src"},
      {sub, {}, "..\\..\\outside\\x", "/tarq-host/1/x", "C:\\outside", "/workspace/src"},  // read-only
      {sub, {}, "..\\..\\..\\..", "/tarq-host/1", "C:\\", "/workspace/src"},
      {sub, {}, ".", "/workspace/src", "", "/workspace/src"},
      {sub, {}, "..", "/workspace", "", "/workspace/src"},
      {sub, {}, ".\\", "/workspace/src", "", "/workspace/src"},
      {sub, {"C:\\docs\\src\\sub\\a.c"}, "sub\\a.c", "/workspace/src/sub/a.c", "", "/workspace/src"},
      {sub, {"C:\\docs\\src\\sub\\"}, "sub\\new.c", "/workspace/src/sub/new.c", "", "/workspace/src"},
      {sub, {"C:\\docs\\src\\sub\\"}, "sub\\", "/workspace/src/sub", "", "/workspace/src"},
      {sub, {"C:\\docs\\src\\sub"}, "sub\\new.c", "sub\\new.c", "", "/workspace/src"},  // a file sub holds nothing
      {sub, {"C:\\docs\\src\\sub\\x"}, "sub\\.\\x\\..\\x", "/workspace/src/sub/x", "", "/workspace/src"},
      {sub, {"C:\\docs\\src\\.hidden\\"}, ".hidden\\k", "/workspace/src/.hidden/k", "", "/workspace/src"},
      {sub, {"C:\\out\\o"}, "..\\..\\out\\o", "/tarq-host/1/o", "C:\\out", "/workspace/src"},
      // a backslash alone does not make a path: neither it nor its folder exists
      {sub, {}, "sub\\new.c", "sub\\new.c", "", "/workspace/src"},
      {sub, {"C:\\docs\\src\\a\\nb\\x"}, "a\\nb", "a\\nb", "", "/workspace/src"},  // what is below does not count
      {sub, {}, "a\\nb", "a\\nb", "", "/workspace/src"},
      // not relative, or not plainly a path: as without the key
      {sub, {"C:\\d+", "C:\\"}, "\\d+", "\\d+", "", "/workspace/src"},
      {sub, {"C:\\Windows"}, "\\Windows", "\\Windows", "", "/workspace/src"},
      {sub, {}, "--verbose", "--verbose", "", "/workspace/src"},
      {sub, {"C:\\docs\\src\\main.c"}, "main.c", "main.c", "", "/workspace/src"},
      {sub, {}, "src/main.c", "src/main.c", "", "/workspace/src"},  // the tool finds it from -w
      {sub, {"C:\\docs\\src\\origin\\"}, "origin/main", "origin/main", "", "/workspace/src"},  // a branch, not a path
      {sub, {}, "...", "...", "", "/workspace/src"},
      {sub, {}, "..x", "..x", "", "/workspace/src"},
      {sub, {}, "", "", "", "/workspace/src"},
      {sub, {"C:\\docs\\src\\x"}, "C:x", "C:x", "", "/workspace/src"},
      {sub, {}, "//book/title", "/tarq-host/1", "\\\\book\\title", "/workspace/src"},  // a share, as ever
      {sub, {}, "C:\\docs\\a.md", "/workspace/a.md", "", "/workspace/src"},
      {sub, {}, "D:\\e\\f.md", "/tarq-host/1/f.md", "D:\\e", "/workspace/src"},
      // the root itself, and the current folder in other letters
      {"C:\\docs", {}, ".\\a", "/workspace/a", "", "/workspace"},
      {"c:\\DOCS\\Src", {}, ".\\a", "/workspace/Src/a", "", "/workspace/Src"},
      {"C:\\docs\\", {}, ".\\a", "/workspace/a", "", "/workspace"},
      // outside the root: nothing mounted for the folder, the tool starts in /workspace
      {"C:\\Users\\ana", {}, "main.c", "main.c", "", "/workspace"},
      {"C:\\Users\\ana", {}, ".\\notes.txt", "/tarq-host/1/notes.txt", "C:\\Users\\ana", "/workspace"},
      {"C:\\Users\\ana", {}, ".", "/tarq-host/1", "C:\\Users\\ana", "/workspace"},
      {"C:\\Users\\ana", {"C:\\Users\\ana\\out\\"}, "out\\r.json", "/tarq-host/1/r.json", "C:\\Users\\ana\\out",
       "/workspace"},
      {"C:\\docsX", {}, ".\\a", "/tarq-host/1/a", "C:\\docsX", "/workspace"},
      {"C:\\", {}, ".\\a", "/tarq-host/1/a", "C:\\", "/workspace"},
      {"C:\\Users\\ana", {}, "..\\..\\docs\\a", "/workspace/a", "", "/workspace"},
      // another drive
      {"D:\\work", {}, ".\\a.txt", "/tarq-host/1/a.txt", "D:\\work", "/workspace"},
      {"D:\\work", {"D:\\work\\in\\"}, "in\\b.txt", "/tarq-host/1/b.txt", "D:\\work\\in", "/workspace"},
      {"D:\\", {}, "..", "/tarq-host/1", "D:\\", "/workspace"},
      // a long path
      {deep, {}, ".\\f", "/workspace/" + longName + "/f", "", "/workspace/" + longName},
      {deep, {deep + "\\in\\"}, "in\\f", "/workspace/" + longName + "/in/f", "", "/workspace/" + longName},
      // shares
      {"\\\\server\\share\\dir", {}, ".\\f", "/tarq-host/1/f", "\\\\server\\share\\dir", "/workspace"},
      {"\\\\server\\share\\dir", {}, ".\\f", "/workspace/dir/f", "", "/workspace/dir", "\\\\server\\share"},
      {"\\\\SERVER\\share", {}, ".\\f", "/workspace/f", "", "/workspace", "\\\\server\\share\\"},
      // a current folder the rules cannot place: nothing is joined to it
      {"", {}, ".\\a", ".\\a", "", "/workspace"},
      {"docs", {}, ".\\a", ".\\a", "", "/workspace"},
  };
  for (const Case& c : cases) {
    const config settings = currentFolderConfig(c.root);
    const runResult got = runWithRules(settings, c.current, c.disk, {c.argument});
    const std::string label = "in " + c.current + ": " + c.argument;
    EXPECT_EQ(std::vector<std::string>{c.tool}, got.tool) << label;
    EXPECT_EQ(expectedVector(settings, c.workingFolder, c.addedHost, c.tool), got.vector) << label;
  }
}

// Several arguments in one run: mappings are added in argument order and
// reused as without the key, and output translation sees them all.
TEST(CurrentFolder, RunAddsMountsInArgumentOrder) {
  const config settings = currentFolderConfig("C:\\docs");
  const runResult got = runWithRules(settings, "C:\\docs\\src", {"C:\\docs\\src\\out\\"},
                                     {"..\\..\\far\\a.txt", "out\\r.json", "D:\\x\\y", "..\\..\\far\\b.txt", "."});
  EXPECT_EQ((std::vector<std::string>{"/tarq-host/1/a.txt", "/workspace/src/out/r.json", "/tarq-host/2/y",
                                      "/tarq-host/1/b.txt", "/workspace/src"}),
            got.tool);
  const std::vector<std::string> want = {
      "run", "--rm", "-i", "--mount", "type=bind,source=C:\\docs,target=/workspace", "-w", "/workspace/src",
      "--mount", "type=bind,source=C:\\far,target=/tarq-host/1,readonly",
      "--mount", "type=bind,source=D:\\x,target=/tarq-host/2,readonly",
      "example/tool:1", "/tarq-host/1/a.txt", "/workspace/src/out/r.json", "/tarq-host/2/y", "/tarq-host/1/b.txt",
      "/workspace/src"};
  EXPECT_EQ(want, got.vector);
  ASSERT_EQ(3u, got.mappings.size());
  EXPECT_EQ("C:\\far", got.mappings[1].host);
  EXPECT_EQ("D:\\x", got.mappings[2].host);
}

// Without workingFolder "current" no question is put, whatever the
// arguments; with it, two per relative argument that holds a backslash and
// does not begin with a dot element. An option's value is a path by
// declaration, so nothing is asked for it.
TEST(CurrentFolder, QuestionsPut) {
  const std::vector<std::string> arguments = {
      "sub\\a.c", ".\\b", "main.c", "\\d+", "--out=x\\y", "-osub\\c", "--config=cfg\\d.ini", "C:\\e\\f", "a\\..\\.."};
  argumentRules rules;
  rules.pathOptions = {"--out="};
  EXPECT_EQ(std::vector<std::string>{}, pathsToAsk(arguments, rules));
  rules.fromCurrentFolder = true;
  rules.currentFolder = "C:\\cur";
  const std::vector<std::string> want = {
      "C:\\cur\\sub\\a.c", "C:\\cur\\sub\\",  // sub\a.c; the second must be a folder
      "C:\\cur\\-osub\\c", "C:\\cur\\-osub\\",  // -o is not a path option here
      "C:\\", "C:\\cur\\"};  // the place cleaned, its folder as written: a\..\.. names C:\ from C:\cur
  EXPECT_EQ(want, pathsToAsk(arguments, rules));
  rules.currentFolder = "relative";
  EXPECT_EQ(std::vector<std::string>{}, pathsToAsk(arguments, rules));
}

// pathOptions: the value behind a listed prefix is translated like a path,
// as the value of --config= is. Root C:\docs unless the row says otherwise.
TEST(PathOptions, PrefixedValuesAreTranslated) {
  struct Case {
    std::vector<std::string> pathOptions;
    std::string argument, tool;
    std::string addedHost;
    std::string root = "C:\\docs";
  };
  const Case cases[] = {
      {{"--output=", "-o"}, "--output=C:\\docs\\out.json", "--output=/workspace/out.json", ""},
      {{"--output=", "-o"}, "-oD:\\x\\y.json", "-o/tarq-host/1/y.json", "D:\\x"},
      {{"--output="}, "--output=D:\\x\\", "--output=/tarq-host/1", "D:\\x"},  // a folder form
      // the longest prefix wins, whatever the order of the list
      {{"-o", "-output="}, "-output=D:\\x\\y", "-output=/tarq-host/1/y", "D:\\x"},
      {{"-output=", "-o"}, "-output=D:\\x\\y", "-output=/tarq-host/1/y", "D:\\x"},
      {{"-o"}, "-output=D:\\x\\y", "-output=D:\\x\\y", ""},  // "utput=D:\x\y" is no absolute path
      {{"--config"}, "--config=D:\\c\\x.ini", "--config=/tarq-host/1/x.ini", "D:\\c"},
      // --config= stays recognised
      {{"--output="}, "--config=C:\\docs\\c.ini", "--config=/workspace/c.ini", ""},
      {{}, "--config=C:\\docs\\c.ini", "--config=/workspace/c.ini", ""},
      // one prefix only
      {{"-o"}, "-o-oC:\\x", "-o-oC:\\x", ""},
      {{"--output="}, "--output=--output=C:\\docs\\a", "--output=--output=C:\\docs\\a", ""},
      {{"--output="}, "--output=--config=C:\\docs\\a", "--output=--config=C:\\docs\\a", ""},
      // a prefix that is the whole argument leaves an empty path, as --config= does
      {{"-o"}, "-o", "-o", ""},
      {{"--output="}, "--output=", "--output=", ""},
      {{"-o"}, "-o", "-o/workspace", "", "."},
      {{}, "--config=", "--config=/workspace", "", "."},
      // compared byte for byte
      {{"--output="}, "--OUTPUT=C:\\docs\\a", "--OUTPUT=C:\\docs\\a", ""},
      {{"--sortie\xC3\xA9="}, "--sortie\xC3\xA9=C:\\docs\\a", "--sortie\xC3\xA9=/workspace/a", ""},
      {{"--sortie\xC3\xA9="}, "--sortie\xC3\x89=C:\\docs\\a", "--sortie\xC3\x89=C:\\docs\\a", ""},
      // relative values are left alone without workingFolder "current"
      {{"--output="}, "--output=.\\out.json", "--output=.\\out.json", ""},
      {{"--output="}, "--output=out.json", "--output=out.json", ""},
  };
  for (const Case& c : cases) {
    config settings{"example/tool:1", c.root, {}};
    settings.PathOptions = c.pathOptions;
    const runResult got = runWithRules(settings, "C:\\ignored", {}, {c.argument});
    EXPECT_EQ(std::vector<std::string>{c.tool}, got.tool) << c.argument;
    EXPECT_EQ(expectedVector(settings, "/workspace", c.addedHost, c.tool), got.vector) << c.argument;
  }
}

TEST(PathOptions, RelativeValuesFollowTheCurrentFolder) {
  struct Case {
    std::string argument, tool;
    std::string addedHost;
  };
  const Case cases[] = {
      {"--output=.\\out.json", "--output=/workspace/src/out.json", ""},
      {"--output=out\\new.json", "--output=/workspace/src/out/new.json", ""},  // its folder exists
      {"--output=gone\\new.json", "--output=/workspace/src/gone/new.json", ""},  // a path whether or not it does
      {"--output=out.json", "--output=/workspace/src/out.json", ""},
      {"--output=out/x.json", "--output=/workspace/src/out/x.json", ""},
      {"-o..\\up.json", "-o/workspace/up.json", ""},
      {"-o..\\..\\far\\x", "-o/tarq-host/1/x", "C:\\far"},
      {"-o..\\..\\far\\gone\\x", "-o/tarq-host/1/x", "C:\\far\\gone"},  // docker.exe reports the missing source
      {"--config=.\\c.ini", "--config=/workspace/src/c.ini", ""},
      {"--config=c.ini", "--config=/workspace/src/c.ini", ""},  // --config= is always a path option
      {"--output=\\d+", "--output=\\d+", ""},  // not relative
      {"-o", "-o", ""},
      {"--output=-", "--output=-", ""},  // standard output, by the tools' convention
  };
  const config settings = currentFolderConfig("C:\\docs", {"--output=", "-o"});
  for (const Case& c : cases) {
    const runResult got = runWithRules(settings, "C:\\docs\\src", {"C:\\docs\\src\\out\\"}, {c.argument});
    EXPECT_EQ(std::vector<std::string>{c.tool}, got.tool) << c.argument;
    EXPECT_EQ(expectedVector(settings, "/workspace/src", c.addedHost, c.tool), got.vector) << c.argument;
  }
}

// A relative argument taken from the current folder reaches the tool as a
// container path whose host form, by the rule output translation uses, is
// the place the argument names from there: what the tool writes back about
// it comes back as that place.
TEST(CurrentFolder, ToolPathsComeBackAsThePlacesNamed) {
  const std::uint64_t seed = testSeed();
  SCOPED_TRACE(seedTrace(seed));
  std::mt19937_64 random(seed);
  const std::string_view starts[] = {".", "..", ".\\", "..\\", "./", "../"};
  const std::string_view pieces[] = {"\\", "/", ".", "..", "a", "B", "\xC3\x89", "x.md", "a b", "docs", "DOCS"};
  const std::string_view currents[] = {"C:\\docs", "C:\\docs\\src\\deep", "c:\\DOCS\\Src", "C:\\",
                                       "C:\\Users\\ana", "D:\\work", "\\\\server\\share\\dir"};
  const config settings = currentFolderConfig("C:\\docs");
  int checked = 0;
  for (int i = 0; i < 20000; ++i) {
    const std::string_view current = currents[random() % std::size(currents)];
    std::string argument(starts[random() % std::size(starts)]);
    const int count = random() % 6;
    if (count > 0 && !isPathSeparator(argument.back())) argument.push_back('\\');  // "." or ".." stays an element
    for (int n = count; n > 0; --n) argument.append(pieces[random() % std::size(pieces)]);
    const runResult got = runWithRules(settings, current, {}, {argument});
    const containerPathRule rule = prepareContainerPathRule(got.mappings);
    std::string host;
    ASSERT_TRUE(translateContainerPath(got.tool.front(), rule, host)) << argument << " in " << current;
    std::string named(current);
    if (!named.ends_with('\\')) named.push_back('\\');
    named.append(argument);
    EXPECT_TRUE(equalFold(cleanPath(named), cleanPath(host)))
        << argument << " in " << current << " became " << got.tool.front() << ", which stands for " << host;
    ++checked;
  }
  EXPECT_EQ(20000, checked);
}

// Whether the tool starts in the current folder or in the root, which the
// trace reports: the root itself as the current folder is the current folder.
TEST(CurrentFolder, WorkingFolderAndWhy) {
  struct Case {
    bool follow;
    std::string current, container;
    bool fromCurrent;
  };
  const Case cases[] = {
      {true, "C:\\docs\\src", "/workspace/src", true},
      {true, "C:\\docs", "/workspace", true},
      {true, "c:\\DOCS\\", "/workspace", true},
      {true, "C:\\Users\\ana", "/workspace", false},  // outside the root
      {true, "", "/workspace", false},                  // the system could not tell
      {false, "C:\\docs\\src", "/workspace", false},
  };
  for (const Case& c : cases) {
    argumentRules rules;
    rules.fromCurrentFolder = c.follow;
    rules.currentFolder = c.current;
    const toolWorkingFolder got = containerWorkingFolder(rules, makeMappingList("C:\\docs"));
    EXPECT_EQ(c.container, got.container) << c.current;
    EXPECT_EQ(c.fromCurrent, got.current) << c.current;
  }
}

// Without either key the rules change nothing, and nothing is asked.
TEST(ArgumentRules, DefaultsTranslateAsWithoutTheKeys) {
  const config settings{"example/tool:1", "C:\\docs", {}};
  const argumentRules rules = argumentRulesFor(settings);
  EXPECT_TRUE(rules.pathOptions.empty());
  EXPECT_FALSE(rules.fromCurrentFolder);
  const std::vector<std::string> arguments = {".\\a", "sub\\b", "--output=C:\\docs\\c", "--config=C:\\docs\\d", "."};
  EXPECT_EQ(std::vector<std::string>{}, pathsToAsk(arguments, rules));
  std::vector<pathMapping> mappings = makeMappingList(settings.Root);
  EXPECT_EQ((std::vector<std::string>{".\\a", "sub\\b", "--output=C:\\docs\\c", "--config=/workspace/d", "."}),
            translateArguments(arguments, mappings, rules));
  EXPECT_EQ("/workspace", containerWorkingFolder(rules, mappings).container);
  EXPECT_FALSE(containerWorkingFolder(rules, mappings).current);
}

}  // namespace
}  // namespace tarq
