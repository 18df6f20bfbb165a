// Fuzzes the text rule on arbitrary bytes, cut into pieces at points that
// the input itself decides: the bytes that the proxy writes for standard
// error (the text rule) and for standard output with translateText (one
// JSON document, or else the text rule), whole and piece by piece, are
// those of the rule as written in the tests' support.
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "relay_pieces.h"
#include "text_oracle.h"

namespace tarq {
namespace {

// Piece sizes drawn from the input's own hash, so that a failing input
// fails again the same way.
cuts piecesFor(std::string_view input) {
  std::uint64_t state = 0xcbf29ce484222325ull;
  for (unsigned char c : input) state = (state ^ c) * 0x100000001b3ull;
  std::mt19937_64 random(state);
  return randomCuts(input.size(), random);
}

void checkRule(std::string_view input, const std::vector<pathMapping>& mappings, outputRule rule,
               const std::string& want) {
  const std::string whole = relayedInPieces(input, mappings, wholeText(input.size()), rule);
  requireThat(whole == want, "the relayed text is the rule's", input, whole);
  const std::string inPieces = relayedInPieces(input, mappings, piecesFor(input), rule);
  requireThat(inPieces == want, "the text relayed in pieces is the rule's", input, inPieces);
}

void checkText(std::string_view input, const std::vector<pathMapping>& mappings) {
  checkRule(input, mappings, outputRule::text, oracle::translateTextByRule(input, mappings));
  checkRule(input, mappings, outputRule::documentOrText, oracle::translateOutputByRule(input, mappings));
}

}  // namespace
}  // namespace tarq

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarq;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  checkText(input, {});
  checkText(input, {{"C:\\docs", "/workspace"}, {"\\", "/tarq-host/1"}, {"E:\\ten", "/tarq-host/10"}});
  checkText(input, {{"\\", "/workspace"}, {"D:\\", "/tarq-host/1"}});
  return 0;
}
