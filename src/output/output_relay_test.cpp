#include "output/output_relay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <set>
#include <string>
#include <vector>

#include "json_tree.h"
#include "relay_pieces.h"

namespace tarq {
namespace {

const std::vector<pathMapping> mappings = {{"C:\\docs", "/workspace"}};

std::vector<std::string> relayPieces(const std::vector<std::string>& pieces) {
  return tarq::relayPieces(pieces, mappings);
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

// What the trace reports of standard output: held and translated as one
// document, or streamed.
TEST(OutputRelay, HeldAsDocument) {
  struct Case {
    const char* what;
    std::vector<std::string> pieces;
    outputRule rule;
    bool document;
  };
  const Case cases[] = {
      {"one document", {"{\"a\":", "1}\n"}, outputRule::document, true},
      {"one document, text rule for the rest", {"[1]"}, outputRule::documentOrText, true},
      {"plain text", {"done\n"}, outputRule::document, false},
      {"JSON Lines", {"{}\n{}\n"}, outputRule::document, false},
      {"a document cut short", {"[1,"}, outputRule::document, false},  // held to the end, then unchanged
      {"white space only", {" \n"}, outputRule::document, false},
      {"nothing", {}, outputRule::document, false},
      {"standard error", {"[1]"}, outputRule::text, false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.document, relayedAsDocument(c.pieces, mappings, c.rule)) << c.what;
}

// Streaming output needs one buffer however long it runs; held output is
// translated as it comes and written whole at the end.
TEST(OutputRelay, StreamingKeepsOneBufferAndHeldOutputSpansBlocks) {
  outputRelay relay;
  startOutputRelay(relay, mappings);
  std::string all, written;
  // The one buffer doubles from the first block's size up to the largest
  // read, and is then reused: held output would take new blocks instead.
  std::set<const char*> buffers;
  for (int i = 0; i < 200; ++i) {
    const std::span<char> space = readSpace(relay);
    if (i > 0) buffers.insert(space.data());
    const std::size_t count = std::min<std::size_t>(space.size(), 65536 + i);
    std::fill_n(space.data(), count, static_cast<char>('a' + i % 26));
    all.append(space.data(), count);
    for (std::string_view out : acceptOutput(relay, count)) written.append(out);
  }
  EXPECT_TRUE(finishOutput(relay).empty());
  EXPECT_EQ(all, written);
  EXPECT_LE(buffers.size(), 1 + std::bit_width(outputReadSize / byteBlockFirstSize));

  std::string document = "[";
  for (int i = 0; document.size() < 3 * byteBlockMaxSize; ++i) document += "\"/workspace/" + std::to_string(i) + "\",";
  document += "{\"b\":1,\"a\":2}]";
  const std::vector<std::string> held = relayPieces({document});
  EXPECT_EQ("", held[0]);
  EXPECT_EQ(oracle::translateThroughTheTree(document, mappings), held[1]);
}

}  // namespace
}  // namespace tarq
