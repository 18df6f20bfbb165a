// Fuzzes the JSON reader and the output translation on arbitrary bytes,
// cut into pieces at points that the input itself decides: the bytes that
// the proxy writes for them, fed piece by piece, are those of the tree
// oracle (the whole text read, translated and written), or the input
// unchanged when it is not one JSON value. Where it reads, the written form
// reads back to the same tree, and translating it again with no mappings
// gives the same bytes.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz_check.h"
#include "json_tree.h"
#include "relay_pieces.h"

namespace tarq {
namespace {

using namespace oracle;

using namedValue = std::pair<std::string_view, const jsonValue*>;

// The members an object stands for: sorted by name, the last of equal
// names kept (the order of members is not part of the value).
std::vector<namedValue> effectiveMembers(const jsonValue& object) {
  std::vector<namedValue> members;
  for (const jsonMember& m : membersOf(object)) members.emplace_back(textOf(m.name), &m.value);
  std::stable_sort(members.begin(), members.end(),
                   [](const namedValue& a, const namedValue& b) { return a.first < b.first; });
  std::vector<namedValue> kept;
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (i + 1 < members.size() && members[i + 1].first == members[i].first) continue;
    kept.push_back(members[i]);
  }
  return kept;
}

bool sameScalar(const jsonValue& a, const jsonValue& b) {
  switch (kindOf(a)) {
    case jsonKind::null: return true;
    case jsonKind::boolean: return booleanOf(a) == booleanOf(b);
    // Bit for bit, so that -0 and 0 differ.
    case jsonKind::number: return std::bit_cast<std::uint64_t>(numberOf(a)) == std::bit_cast<std::uint64_t>(numberOf(b));
    case jsonKind::string: return textOf(a) == textOf(b);
    default: return false;
  }
}

// Compares two trees with an explicit stack: they may nest 10000 deep.
bool sameTree(const jsonValue& first, const jsonValue& second) {
  std::vector<std::pair<const jsonValue*, const jsonValue*>> pending{{&first, &second}};
  while (!pending.empty()) {
    const auto [a, b] = pending.back();
    pending.pop_back();
    if (kindOf(*a) != kindOf(*b)) return false;
    if (kindOf(*a) == jsonKind::array) {
      const auto x = elementsOf(*a), y = elementsOf(*b);
      if (x.size() != y.size()) return false;
      for (std::size_t i = 0; i < x.size(); ++i) pending.emplace_back(&x[i], &y[i]);
    } else if (kindOf(*a) == jsonKind::object) {
      const std::vector<namedValue> x = effectiveMembers(*a), y = effectiveMembers(*b);
      if (x.size() != y.size()) return false;
      for (std::size_t i = 0; i < x.size(); ++i) {
        if (x[i].first != y[i].first) return false;
        pending.emplace_back(x[i].second, y[i].second);
      }
    } else if (!sameScalar(*a, *b)) {
      return false;
    }
  }
  return true;
}

// Piece sizes drawn from the input's own hash, so that a failing input
// fails again the same way.
cuts piecesFor(std::string_view input) {
  std::uint64_t state = 0xcbf29ce484222325ull;
  for (unsigned char c : input) state = (state ^ c) * 0x100000001b3ull;
  std::mt19937_64 random(state);
  return randomCuts(input.size(), random);
}

// The proxy's bytes, whole and in pieces, against the oracle's.
void checkRelay(std::string_view input, const std::vector<pathMapping>& mappings) {
  const std::string want = translateThroughTheTree(input, mappings);
  const std::string whole = relayedInPieces(input, mappings, wholeText(input.size()));
  requireThat(whole == want, "the relayed output is the oracle's", input, whole);
  const std::string inPieces = relayedInPieces(input, mappings, piecesFor(input));
  requireThat(inPieces == want, "the output relayed in pieces is the oracle's", input, inPieces);
}

}  // namespace
}  // namespace tarq

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarq;
  using namespace tarq::oracle;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  checkRelay(input, {});
  checkRelay(input, {{"C:\\docs", "/workspace"}, {"\\", "/tarq-host/1"}});
  checkRelay(input, {{"\\", "/workspace"}, {"D:\\", "/tarq-host/1"}});
  const jsonReadResult first = readJSON(input);
  if (!first.ok) return 0;
  std::string written;
  requireThat(writeJSON(first.document.root, written), "whatever reads is written", input);
  const jsonReadResult second = readJSON(written);
  requireThat(second.ok, "the written form reads", input, written);
  requireThat(sameTree(first.document.root, second.document.root), "the written form reads back to the same tree",
              input, written);
  std::string again;
  requireThat(writeJSON(second.document.root, again), "the written form is written again", written);
  requireThat(again == written, "writing the written form again gives the same bytes", written, again);
  const std::string document = written + "\n";
  const std::string translatedAgain = relayedInPieces(document, {}, piecesFor(document));
  requireThat(translatedAgain == document, "translating the written form again gives the same bytes", document,
              translatedAgain);
  return 0;
}
