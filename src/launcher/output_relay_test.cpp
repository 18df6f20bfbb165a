#include "launcher/output_relay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "json_tree.h"

namespace tarq {
namespace {

const std::vector<pathMapping> mappings = {{"C:\\docs", "/workspace"}};

// Feeds each piece as one read and returns what was written after each,
// and at the end.
std::vector<std::string> relayPieces(const std::vector<std::string>& pieces) {
  outputRelay relay;
  startOutputRelay(relay, mappings);
  std::vector<std::string> written;
  for (const std::string& piece : pieces) {
    written.emplace_back();
    for (std::size_t at = 0; at < piece.size();) {
      const std::span<char> space = readSpace(relay);
      const std::size_t count = std::min(piece.size() - at, space.size());
      std::copy_n(piece.data() + at, count, space.data());
      for (std::string_view out : acceptOutput(relay, count)) written.back().append(out);
      at += count;
    }
  }
  written.emplace_back();
  for (std::string_view out : finishOutput(relay)) written.back().append(out);
  return written;
}

// Output is held while it can still be one JSON document, and written from
// the moment it cannot: what was held, then every piece as it comes.
TEST(OutputRelay, WritesFromTheMomentItCannotBeOneDocument) {
  struct Case {
    const char* what;
    std::vector<std::string> pieces;
    std::vector<std::string> want;  // written after each piece, then at the end
  };
  const Case cases[] = {
      {"plain text", {"working...\n", "done\n"}, {"working...\n", "done\n", ""}},
      {"blank lines, then text", {"\n  \n", "text"}, {"", "\n  \ntext", ""}},
      {"JSON Lines", {"{\"a\":1}\n{\"b\"", ":2}\n"}, {"{\"a\":1}\n{\"b\"", ":2}\n", ""}},
      {"a byte order mark", {"\xEF\xBB\xBF[1]", "\n"}, {"\xEF\xBB\xBF[1]", "\n", ""}},
      {"a syntax error later on", {"[1,", "2,,", "3]"}, {"", "[1,2,,", "3]", ""}},
      {"a number out of range", {"[1e400", "]"}, {"", "[1e400]", ""}},
      {"one document", {"{\"b\":", "1,\"a\":\"/workspace/x\"}", "\n"},
       {"", "", "", "{\"a\":\"C:\\\\docs\\\\x\",\"b\":1}\n"}},
      {"a document cut short", {"[1,", "2"}, {"", "", "[1,2"}},
      {"white space only", {" \n", "\t"}, {"", "", " \n\t"}},
      {"nothing", {}, {""}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.want, relayPieces(c.pieces)) << c.what;
  // Nesting deeper than the limit cannot be one document.
  const std::vector<std::string> deep = relayPieces({std::string(10000, '['), "[", "]"});
  EXPECT_EQ((std::vector<std::string>{"", std::string(10001, '['), "]", ""}), deep);
}

// Streaming output needs one buffer however long it runs; held output is
// translated as it comes and written whole at the end.
TEST(OutputRelay, StreamingKeepsOneBufferAndHeldOutputSpansBlocks) {
  outputRelay relay;
  startOutputRelay(relay, mappings);
  std::string all, written;
  for (int i = 0; i < 200; ++i) {
    const std::span<char> space = readSpace(relay);
    if (i > 0) {
      EXPECT_TRUE(relay.held.blocks.empty()) << "after " << all.size() << " bytes";
    }
    const std::size_t count = std::min<std::size_t>(space.size(), 65536 + i);
    std::fill_n(space.data(), count, static_cast<char>('a' + i % 26));
    all.append(space.data(), count);
    for (std::string_view out : acceptOutput(relay, count)) written.append(out);
  }
  EXPECT_TRUE(finishOutput(relay).empty());
  EXPECT_EQ(all, written);

  std::string document = "[";
  for (int i = 0; document.size() < 3 * byteBlockMaxSize; ++i) document += "\"/workspace/" + std::to_string(i) + "\",";
  document += "{\"b\":1,\"a\":2}]";
  const std::vector<std::string> held = relayPieces({document});
  EXPECT_EQ("", held[0]);
  EXPECT_EQ(oracle::translateThroughTheTree(document, mappings), held[1]);
}

}  // namespace
}  // namespace tarq
