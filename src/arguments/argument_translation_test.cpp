/*
 * Checks the argument translation both as a loop over whole runs and one call at a time. For the
 * runs, expectRun derives the tool arguments, the docker.exe words and the final mapping list from
 * one table of steps, runs the loop once and compares all three. The steps of a run share one
 * mapping list, so a mount added by an early step changes what later steps give, and their order
 * is part of the test. Other tests call translateArgument or replaceWindowsPrefix directly or
 * spell out mount words by hand. hostPathOf leads a container path back to the host, which lets
 * random paths be checked without expected strings.
 */
#include "arguments/argument_translation.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>

#include "command/docker_vector.h"
#include "paths/windows_path.h"
#include "test_seed.h"
#include "text/case_fold.h"

namespace tarq {
namespace {

// One argument of a run: what the tool receives, and the host of the
// mapping it adds (empty when it adds none).
struct Step {
  std::string argument, tool, addedHost;
};

// Runs the argument loop over the steps with the given root and checks the
// tool arguments, the whole docker.exe vector and the final mapping list.
// Added mounts are expected in step order, numbered from 1.
void expectRun(const std::string& root, const std::vector<Step>& steps) {
  const config settings{"example/tool:1", root, {"-e", "A=1"}};
  // The order is fixed: seven words up to the working folder, then the configured options, the
  // added mounts, the image and the tool arguments. The code below appends to this list in that
  // order.
  std::vector<std::string> wantVector = {
      "run", "--rm", "-i", "--mount", mountValue(root, "/workspace", false), "-w", "/workspace", "-e", "A=1"};
  std::vector<pathMapping> mappings = makeMappingList(root);
  // Copied before the loop runs, because translateArguments appends to mappings in place. The root
  // entry is compared with this copy, which shows that the loop leaves it as it was.
  std::vector<pathMapping> wantMappings = mappings;
  std::vector<std::string> arguments, wantTool;
  for (const Step& step : steps) {
    arguments.push_back(step.argument);
    wantTool.push_back(step.tool);
    if (step.addedHost.empty()) continue;
    // The size is read before the push. The root already fills position 0, so the first added host
    // gets /tarq-host/1, and a step that adds nothing uses up no number.
    const std::string container = "/tarq-host/" + std::to_string(wantMappings.size());
    wantVector.push_back("--mount");
    // Written out instead of built with mountValue, so that the expected text does not depend on
    // the code that makes it. A host with a comma is quoted and would not fit this form; it has a
    // test of its own.
    wantVector.push_back("type=bind,source=" + step.addedHost + ",target=" + container + ",readonly");
    wantMappings.push_back({step.addedHost, container});
  }
  std::vector<std::string> tool = translateArguments(arguments, mappings);
  // Guards the indexing below. A failure here leaves expectRun only, so a test that calls it
  // several times still goes on to its next run.
  ASSERT_EQ(wantTool.size(), tool.size());
  for (std::size_t i = 0; i < tool.size(); ++i) {
    EXPECT_EQ(wantTool[i], tool[i]) << "root " << root << ", argument #" << i + 1 << ": " << arguments[i];
  }
  wantVector.push_back("example/tool:1");
  wantVector.insert(wantVector.end(), wantTool.begin(), wantTool.end());
  EXPECT_EQ(wantVector, dockerVector(settings, mappings, std::move(tool))) << "root " << root;
  ASSERT_EQ(wantMappings.size(), mappings.size()) << "root " << root;
  for (std::size_t i = 0; i < mappings.size(); ++i) {
    EXPECT_EQ(wantMappings[i].host, mappings[i].host) << "root " << root << ", mapping " << i;
    EXPECT_EQ(wantMappings[i].container, mappings[i].container) << "root " << root << ", mapping " << i;
  }
}

TEST(ArgumentLoop, RunWithAbsoluteRoot) {
  expectRun("C:\\docs", {
      {"C:\\docs\\a.md", "/workspace/a.md", ""},
      {"c:\\DOCS\\Sub\\b.md", "/workspace/Sub/b.md", ""},
      {"C:/docs/x/../y.md", "/workspace/y.md", ""},
      {"C:\\docs", "/workspace", ""},
      {"C:\\docs\\", "/workspace", ""},
      {"C:\\docsX\\c.md", "/tarq-host/1/c.md", "C:\\docsX"},
      {"C:\\other\\d.md", "/tarq-host/2/d.md", "C:\\other"},
      {"C:\\other\\d.md", "/tarq-host/2/d.md", ""},
      {"C:\\other\\sub\\e.md", "/tarq-host/2/sub/e.md", ""},
      {"C:\\other", "/tarq-host/2", ""},
      {"--config=C:\\cfg\\x.ini", "--config=/tarq-host/3/x.ini", "C:\\cfg"},
      {"--config=rel.ini", "--config=rel.ini", ""},
      {"--config=", "--config=", ""},
      {"README.md", "README.md", ""},
      {"-", "-", ""},
      {"--output=JSON", "--output=JSON", ""},
      {"\\\\server\\share\\f.md", "/tarq-host/4/f.md", "\\\\server\\share\\"},
      {"\\\\server\\share\\g.md", "/tarq-host/4/g.md", ""},
      {"C:relative.md", "C:relative.md", ""},
      {"\\rooted.md", "\\rooted.md", ""},
      {"--CONFIG=C:\\cfg\\y.ini", "--CONFIG=C:\\cfg\\y.ini", ""},  // the prefix is case-sensitive
      {"", "", ""},
      {"C:\\x.md", "/tarq-host/5/x.md", "C:\\"},
      {"C:\\docs\\z.md", "/workspace/z.md", ""},  // the root comes first although C:\ holds it too
      {"C:\\tmp\\w.md", "/tarq-host/5/tmp/w.md", ""},
  });
}

TEST(ArgumentLoop, AddedMountValuesOfTheAbsoluteRootRun) {
  std::vector<pathMapping> mappings = makeMappingList("C:\\docs");
  std::vector<std::string> tool = translateArguments(
      {"C:\\docsX\\c.md", "C:\\other\\d.md", "--config=C:\\cfg\\x.ini", "\\\\server\\share\\f.md", "C:\\x.md"},
      mappings);
  const std::vector<std::string> vector = dockerVector({"i", "C:\\docs", {}}, mappings, std::move(tool));
  const std::vector<std::string> want = {
      "--mount", "type=bind,source=C:\\docsX,target=/tarq-host/1,readonly",
      "--mount", "type=bind,source=C:\\other,target=/tarq-host/2,readonly",
      "--mount", "type=bind,source=C:\\cfg,target=/tarq-host/3,readonly",
      "--mount", "type=bind,source=\\\\server\\share\\,target=/tarq-host/4,readonly",
      "--mount", "type=bind,source=C:\\,target=/tarq-host/5,readonly",
  };
  // Seven words come before the first added mount: run, --rm, -i, --mount with its value, and -w
  // with its value. The options are empty here, and five mounts of two words each give the range 7
  // to 17.
  EXPECT_EQ(want, std::vector<std::string>(vector.begin() + 7, vector.begin() + 17));
}

TEST(ArgumentLoop, RunWithRelativeRoot) {
  expectRun(".", {
      {"README.md", "/workspace/README.md", ""},
      {"-", "/workspace/-", ""},
      {"--output=JSON", "/workspace/--output=JSON", ""},
      {"--config=rel.ini", "--config=/workspace/rel.ini", ""},
      {"--config=", "--config=/workspace", ""},
      {"", "/workspace", ""},
      {"sub\\file.md", "/workspace/sub/file.md", ""},
      {"a/b/../c", "/workspace/a/c", ""},
      {"..\\up.md", "..\\up.md", ""},
      {"C:x.md", "C:x.md", ""},
      {"\\rooted.md", "\\rooted.md", ""},
      {"C:\\x.md", "/tarq-host/1/x.md", "C:\\"},
      {"C:\\y\\z.md", "/tarq-host/1/y/z.md", ""},
  });
}

TEST(ArgumentLoop, FurtherRuns) {
  struct Run {
    std::string root;
    std::vector<Step> steps;
  };
  // Each run starts with a fresh mapping list, so numbering begins at 1 again. In the second run
  // C:\a\b is mounted before C:\a; both hold C:\a\b\h.md, and the first match in list order
  // decides, not the longest host. Swapping the first two steps would leave a single mount, C:\a,
  // for all four.
  const Run runs[] = {
      {"C:\\docs", {}},  // no arguments: no mount, the root mapping alone
      {"C:\\docs",
       {
           {"C:\\a\\b\\f.md", "/tarq-host/1/f.md", "C:\\a\\b"},
           {"C:\\a\\g.md", "/tarq-host/2/g.md", "C:\\a"},
           {"C:\\a\\b\\h.md", "/tarq-host/1/h.md", ""},  // both hold it: the earlier wins
           {"C:\\A\\B\\i.md", "/tarq-host/1/i.md", ""},
       }},
      {"C:\\docs",
       {
           {"C:\\Other\\a.md", "/tarq-host/1/a.md", "C:\\Other"},
           {"c:\\other\\b.md", "/tarq-host/1/b.md", ""},
       }},
      {"C:\\docs", {{"C:\\nowhere\\x.md", "/tarq-host/1/x.md", "C:\\nowhere"}}},
      {"C:\\docs", {{"C:/Work/Notes/n.md", "/tarq-host/1/n.md", "C:\\Work\\Notes"}}},
      {"C:\\docs\\", {{"C:\\docs\\a.md", "/workspace/a.md", ""}}},
      {"C:/docs", {{"C:\\docs\\a.md", "/workspace/a.md", ""}}},
      {"\\\\server\\share",
       {
           {"\\\\server\\share\\a.md", "/workspace/a.md", ""},
           {"\\\\SERVER\\Share\\b.md", "/workspace/b.md", ""},
           {"//server/share/c.md", "/workspace/c.md", ""},
           {"\\\\server\\share\\", "/workspace", ""},
           {"\\\\server\\share\\x\\..", "/workspace", ""},
           {"\\\\server\\other\\d.md", "/tarq-host/1/d.md", "\\\\server\\other\\"},
       }},
      {"C:",
       {
           {"C:a.md", "/workspace/a.md", ""},
           {"C:\\docs\\a.md", "/tarq-host/1/a.md", "C:\\docs"},
       }},
      {"C:\\docs", {{"--config=--config=C:\\x", "--config=--config=C:\\x", ""}}},  // one prefix only
      {"C:\\docs",
       {
           {"C:\\x", "/tarq-host/1/x", "C:\\"},
           {"\\\\?\\C:\\x\\y.md", "/tarq-host/2/y.md", "\\\\?\\C:\\x"},  // another volume name
       }},
  };
  for (const Run& run : runs) expectRun(run.root, run.steps);
}

// An absolute argument outside every mapping must name, in the container,
// the same place as on the host, also when its form names a folder.
TEST(ArgumentLoop, FolderFormsMountTheFolderItself) {
  expectRun("C:\\docs", {
      {"C:\\new\\dir\\", "/tarq-host/1", "C:\\new\\dir"},
      {"C:\\new\\dir\\f.md", "/tarq-host/1/f.md", ""},
      {"D:\\", "/tarq-host/2", "D:\\"},
      {"D:\\e.md", "/tarq-host/2/e.md", ""},
      {"C:\\x\\..", "/tarq-host/3", "C:\\"},
      {"E:\\x\\.", "/tarq-host/4", "E:\\x"},
      {"--config=F:/new/dir/", "--config=/tarq-host/5", "F:\\new\\dir"},
      {"\\\\server\\share", "/tarq-host/6", "\\\\server\\share"},
      {"\\\\other\\share\\", "/tarq-host/7", "\\\\other\\share\\"},
      {"G:\\a\\b\\..\\..\\..\\", "/tarq-host/8", "G:\\"},
      {"H:\\a\\..\\b", "/tarq-host/9/b", "H:\\"},  // ".." inside, a name at the end
  });
}

// Behind a doubled separator or a ":" element the parent folder would read a
// second volume name and drop a "..": the file is then found through the
// cleaned path instead.
TEST(ArgumentLoop, ParentThatWouldNameAnotherPlace) {
  // The first path cleans to C:\srv\f.md, whose last backslash is at index 6, so the host is
  // C:\srv. The second cleans to D:\b.md, whose only backslash is at index 2, directly behind the
  // volume name. It is kept there, because D: without it would mean the current folder of that
  // drive instead of its root.
  expectRun("Q:\\root", {
      {"C:\\\\srv\\sh\\..\\f.md", "/tarq-host/1/f.md", "C:\\srv"},
      {"D:\\:\\..\\b.md", "/tarq-host/2/b.md", "D:\\"},
      {"E:\\\\x.md", "/tarq-host/3/x.md", "E:\\\\"},  // same place already: the plain rule stays
  });
}

// The host path that a container path inside an added mount stands for.
std::string hostPathOf(std::string_view translated, const pathMapping& mapping) {
  // The rest of the container path begins with its own slash, so the result holds a doubled
  // separator: host D:\x and /tarq-host/1/y.md give D:\x\\y.md. The caller has to clean it before
  // comparing. translated must begin with the mapping's container path.
  std::string host = mapping.host;
  if (translated == mapping.container) return host;
  host.push_back('\\');
  for (char c : translated.substr(mapping.container.size())) host.push_back(c == '/' ? '\\' : c);
  return host;
}

TEST(TranslateArgument, NewMountNamesTheSamePlaceForRandomPaths) {
  const std::uint64_t seed = testSeed();
  SCOPED_TRACE(seedTrace(seed));
  std::mt19937_64 random(seed);
  const std::string_view pieces[] = {"\\", "/", ".", "..", "a", "B", "\xC3\x89", ":", "C:", "?", "UNC", "\\\\", "x.md"};
  // No piece holds the letter Q, so no drawn path can lie inside this root, and each absolute one
  // has to add a mount. The list is const and is not extended between draws, which keeps every
  // draw independent of those before it.
  const std::vector<pathMapping> mappings = makeMappingList("Q:\\root");
  int added = 0;
  for (int i = 0; i < 20000; ++i) {
    std::string path;
    for (int n = random() % 8; n > 0; --n) path.append(pieces[random() % std::size(pieces)]);
    const argumentTranslation got = translateArgument(path, mappings, 1);
    if (!got.added) continue;
    ++added;
    // Has to stop the test on failure, because hostPathOf cuts off the container path by its
    // length without looking at it.
    ASSERT_TRUE(got.translated.starts_with(got.added->container)) << path << " seed " << seed;
    EXPECT_TRUE(equalFold(cleanPath(path), cleanPath(hostPathOf(got.translated, *got.added))))
        << path << " became " << got.translated << " in " << got.added->host << "; seed " << seed;
  }
  // Absolute paths outside the root are common among the drawn ones; a
  // draw that added no mount would have checked nothing.
  EXPECT_GT(added, 1000) << "seed " << seed;
}

// The folded forms of a name can differ in length. The second root's folder takes five bytes and
// the matching "ks" two, so the part behind the host cannot be found by counting the host's bytes
// in the argument. When editing the literals, keep a hex digit from directly following a \x
// escape, which would take it in.
TEST(ArgumentLoop, NonAsciiPathsKeepTheirBytes) {
  expectRun("C:\\Caf\xC3\xA9", {
      {"c:\\CAF\xC3\x89\\\xE6\x96\x87\xE6\xA1\xA3\\\xF0\x9F\x98\x80.md",
       "/workspace/\xE6\x96\x87\xE6\xA1\xA3/\xF0\x9F\x98\x80.md", ""},
      {"C:\\\xE4\xB8\xAD\\\xE6\x96\x87.md", "/tarq-host/1/\xE6\x96\x87.md", "C:\\\xE4\xB8\xAD"},
      {"C:\\Cafe\\x.md", "/tarq-host/2/x.md", "C:\\Cafe"},  // an unaccented e is another letter
  });
  // The Kelvin sign (3 bytes) matches k, long s (2 bytes) matches S; the
  // part behind the host keeps the argument's own bytes.
  expectRun("C:\\\xE2\x84\xAA\xC5\xBF", {
      {"C:\\ks\\\xE2\x84\xAA.md", "/workspace/\xE2\x84\xAA.md", ""},
      {"C:\\KS\\\xC5\xBF\\a.md", "/workspace/\xC5\xBF/a.md", ""},
      {"C:\\k\\a.md", "/tarq-host/1/a.md", "C:\\k"},
  });
}

TEST(ArgumentLoop, CommaInAddedHostIsQuotedInItsMount) {
  std::vector<pathMapping> mappings = makeMappingList("C:\\docs");
  std::vector<std::string> tool = translateArguments({"C:\\a,b\\c.md"}, mappings);
  EXPECT_EQ(std::vector<std::string>{"/tarq-host/1/c.md"}, tool);
  const std::vector<std::string> vector = dockerVector({"i", "C:\\docs", {}}, mappings, std::move(tool));
  // The quotes enclose the whole field, key included, as in a line of comma-separated values; the
  // other fields stay bare.
  const std::vector<std::string> want = {"--mount", "type=bind,\"source=C:\\a,b\",target=/tarq-host/1,readonly"};
  EXPECT_EQ(want, std::vector<std::string>(vector.begin() + 7, vector.begin() + 9));
}

// The number is taken as given and need not match the length of the list, which holds the root
// alone here. The largest value shows that it is not narrowed on its way into the folder name.
TEST(TranslateArgument, NumberNamesTheContainerFolder) {
  const std::vector<pathMapping> mappings = makeMappingList("C:\\docs");
  struct Case {
    std::int64_t number;
    std::string_view want;
  };
  const Case cases[] = {
      {1, "/tarq-host/1"},
      {10, "/tarq-host/10"},
      {std::numeric_limits<std::int64_t>::max(), "/tarq-host/9223372036854775807"},
  };
  for (const Case& c : cases) {
    const argumentTranslation got = translateArgument("D:\\x\\y.md", mappings, c.number);
    ASSERT_TRUE(got.added.has_value()) << c.number;
    EXPECT_EQ(std::string(c.want) + "/y.md", got.translated);
    EXPECT_EQ(c.want, got.added->container);
    EXPECT_EQ("D:\\x", got.added->host);
  }
}

TEST(ReplaceWindowsPrefix, MatchesHostOrInside) {
  struct Case {
    std::string_view path, host, container;
    bool matched;
    std::string_view want;
  };
  // Cleaning comes before matching, so C:\docs\..\c.md is judged as C:\c.md and fails, while
  // x\..\y is judged as y and matches. Only ".." alone or followed by a backslash leads out, hence
  // ..foo stays inside. An unmatched case expects an empty translation.
  const Case cases[] = {
      {"C:\\docs\\a.md", "C:\\docs", "/workspace", true, "/workspace/a.md"},
      {"c:\\DOCS\\Sub\\b.md", "C:\\docs", "/workspace", true, "/workspace/Sub/b.md"},
      {"C:\\docs\\.\\", "C:\\docs", "/workspace", true, "/workspace"},
      {"C:\\docsX\\c.md", "C:\\docs", "/workspace", false, ""},
      {"C:\\docs\\..\\c.md", "C:\\docs", "/workspace", false, ""},  // leads out
      {"C:\\", "C:\\docs", "/workspace", false, ""},
      {"C:\\a\\..foo", "C:\\a", "/tarq-host/1", true, "/tarq-host/1/..foo"},  // "..foo" is a name
      {"D:\\docs\\a.md", "C:\\docs", "/workspace", false, ""},
      {"\\\\server\\share\\", "\\\\server\\share", "/workspace", true, "/workspace"},
      {"..\\x", ".", "/workspace", false, ""},
      {"..", ".", "/workspace", false, ""},
      {"x\\..\\y", ".", "/workspace", true, "/workspace/y"},
  };
  for (const Case& c : cases) {
    const prefixReplacement got = replaceWindowsPrefix(c.path, c.host, c.container);
    EXPECT_EQ(c.matched, got.matched) << c.path << " in " << c.host;
    EXPECT_EQ(c.want, got.translated) << c.path << " in " << c.host;
  }
}

}  // namespace
}  // namespace tarq
