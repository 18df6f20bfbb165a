// Real output of real tools about a project at /workspace (collected by
// collect-text beside this file), and what the proxy must write for each,
// checked by hand line by line: the text rule whole, a byte at a time and
// in random pieces, and the plain oracle, must give exactly that.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

#include "cuts.h"
#include "relay_pieces.h"
#include "test_seed.h"
#include "text_oracle.h"

namespace tarq {
namespace {

const std::vector<pathMapping> mappings = {{"C:\\src\\app", "/workspace"}, {"D:\\data", "/tarq-host/1"}};

std::string readBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The first line where two texts differ, for a message a reader can act on.
std::string firstDifference(const std::string& want, const std::string& got) {
  std::istringstream a(want), b(got);
  std::string lineA, lineB;
  for (int line = 1;; ++line) {
    const bool moreA = static_cast<bool>(std::getline(a, lineA)), moreB = static_cast<bool>(std::getline(b, lineB));
    if (!moreA && !moreB) return "the same lines, different bytes";
    if (!moreA || !moreB || lineA != lineB) {
      return "line " + std::to_string(line) + ": want " + testing::PrintToString(lineA) + ", got " +
             testing::PrintToString(lineB);
    }
  }
}

TEST(TextCorpus, EachToolsOutputComesOutAsCheckedByHand) {
  const std::uint64_t seed = testSeed();
  SCOPED_TRACE(seedTrace(seed));
  std::mt19937_64 random(seed);
  std::size_t checked = 0;
  for (const auto& entry : std::filesystem::directory_iterator(TARQ_TEXT_CORPUS)) {
    if (entry.path().extension() != ".out") continue;
    const std::string name = entry.path().stem().string();
    const std::string output = readBytes(entry.path());
    const std::filesystem::path wantPath = std::filesystem::path(entry.path()).replace_extension(".want");
    ASSERT_TRUE(std::filesystem::exists(wantPath)) << name << ": no .want file beside it";
    const std::string want = readBytes(wantPath);
    for (const cuts& sizes : {wholeText(output.size()), everyByte(output.size()), randomCuts(output.size(), random)}) {
      const std::string got = relayedInPieces(output, mappings, sizes, outputRule::text);
      EXPECT_EQ(want, got) << name << " in " << sizes.size() << " pieces, " << firstDifference(want, got);
    }
    const std::string byRule = oracle::translateTextByRule(output, mappings);
    EXPECT_EQ(want, byRule) << name << " by the rule as written, " << firstDifference(want, byRule);
    ++checked;
  }
  EXPECT_GE(checked, 20u);
}

}  // namespace
}  // namespace tarq
