/*
 * Tests byteBlocks against a plain std::string given the same random edits, then with fixed sizes
 * to see which blocks outlive a truncation. Contents are read back through heldPieces, one view
 * per block.
 */
#include "text/byte_blocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "test_seed.h"

namespace tarq {
namespace {

std::string heldText(const byteBlocks& b) {
  std::vector<std::string_view> pieces;
  heldPieces(b, pieces);
  std::string text;
  for (std::string_view piece : pieces) text.append(piece);
  return text;
}

// Bytes appended in pieces of every size come back in order, over blocks
// that double from the first size to the largest; ranges read and written
// across block boundaries see the same bytes as one run would.
TEST(ByteBlocks, HoldsAppendedBytesInOrderAcrossBlocks) {
  const std::uint64_t seed = testSeed();
  SCOPED_TRACE(seedTrace(seed));
  std::mt19937_64 random(seed);
  std::string want;
  byteBlocks b;
  // The doubling blocks total 1 MiB less 4 KiB, so 5 MiB also fills four blocks of the largest
  // size.
  while (want.size() < 5 * byteBlockMaxSize) {
    std::string piece(random() % 3 == 0 ? random() % 300000 : random() % 100, '\0');
    for (char& c : piece) c = static_cast<char>(random());
    append(b, piece);
    want += piece;
  }
  ASSERT_EQ(want.size(), b.size);
  ASSERT_EQ(want, heldText(b));
  std::vector<std::string_view> pieces;
  heldPieces(b, pieces);
  // The last piece is left out, as its block may be partly filled. Sizes run from 4 KiB to 1 MiB
  // at i = 8.
  for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
    EXPECT_EQ(std::min(byteBlockFirstSize << std::min<std::size_t>(i, 20), byteBlockMaxSize), pieces[i].size()) << i;
  }

  for (int i = 0; i < 200; ++i) {
    const std::size_t from = random() % want.size();
    // from is below want.size(), so the modulus is at least 1.
    const std::size_t count = random() % std::min<std::size_t>(want.size() - from, 3 * byteBlockMaxSize);
    std::string out(count, '\0');
    copyOut(b, from, count, out.data());
    ASSERT_EQ(want.substr(from, count), out) << from << " " << count;
    std::string in(count, '\0');
    for (char& c : in) c = static_cast<char>(random());
    copyIn(b, from, in.data(), count);
    want.replace(from, count, in);
  }
  ASSERT_EQ(want, heldText(b));

  byteBlocks copy;
  // Starting at 1000 puts the two lists' block boundaries at different bytes.
  appendRange(copy, b, 1000, want.size() - 1000);
  EXPECT_EQ(want.substr(1000, want.size() - 2000), heldText(copy));
}

TEST(ByteBlocks, TruncatedBytesLeaveTheirBlocksForReuse) {
  byteBlocks b;
  append(b, std::string(3 * byteBlockMaxSize, 'a'));
  const std::size_t blocks = b.blocks.size();
  const char* first = b.blocks[0].get();
  truncate(b, 10);
  // truncate cleared the cursor, so this append finds its place again in the first block.
  append(b, "xyz");
  EXPECT_EQ("aaaaaaaaaaxyz", heldText(b));
  EXPECT_EQ(blocks, b.blocks.size());
  EXPECT_EQ(first, b.blocks[0].get());
  const std::span<char> room = roomAtEnd(b);
  // 10 + 3 of the 4096 bytes are used, leaving 4083.
  EXPECT_EQ(byteBlockFirstSize - 13, room.size());
  keepBlocks(b, 1);
  EXPECT_EQ(1u, b.blocks.size());
  EXPECT_EQ("aaaaaaaaaaxyz", heldText(b));
  // Frees the last block and clears the cursor, so the next append must allocate anew.
  keepBlocks(b, 0);
  EXPECT_EQ(0u, b.size);
  append(b, 'z');
  EXPECT_EQ("z", heldText(b));
}

}  // namespace
}  // namespace tarq
