// Fuzzes the JSON reader and writer on arbitrary bytes: reading never
// crashes, whatever reads is written, the written form reads back to the
// same tree, and writing that tree again gives the same bytes. Where output
// translation is built, it is checked on the same bytes: a failure gives the
// input back unchanged, translating the written form again with no
// mappings gives the same bytes, and the streaming translation gives the
// same bytes as reading, translating and writing the tree.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz_check.h"
#include "json/json.h"
#if __has_include("translate/output_translation.h")
#include "translate/output_translation.h"
#define TARQ_FUZZ_OUTPUT_TRANSLATION 1
#endif

namespace tarq {
namespace {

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

#ifdef TARQ_FUZZ_OUTPUT_TRANSLATION
// Output translation through the value tree: read, translate, write and a
// line feed, or the input itself when it does not read.
std::string translateThroughTheTree(std::string_view input, const std::vector<pathMapping>& mappings) {
  jsonReadResult read = readJSON(input);
  if (!read.ok) return std::string(input);
  translateJSONValue(read.document, read.document.root, mappings);
  std::string out;
  if (!writeJSON(read.document.root, out)) return std::string(input);
  return out + "\n";
}

void checkOutputTranslation(std::string_view input, bool readable, const std::string& written) {
  const std::vector<pathMapping> none;
  const std::string translated = translateJSONOutput(std::string(input), none);
  if (!readable) {
    requireThat(translated == input, "output that does not read passes unchanged", input, translated);
    return;
  }
  const std::string document = written + "\n";
  requireThat(translated == document, "with no mappings the output is the written form", document, translated);
  const std::string again = translateJSONOutput(document, none);
  requireThat(again == document, "translating the written form again gives the same bytes", document, again);
  // With mappings the result is still one document and a line feed.
  const std::vector<pathMapping> mappings = {{"C:\\docs", "/workspace"}, {"\\", "/tarq-host/1"}};
  const std::string mapped = translateJSONOutput(std::string(input), mappings);
  requireThat(mapped.ends_with('\n') && readJSON(mapped).ok, "translated output reads", input, mapped);
  // The streaming translation gives the same bytes as the tree.
  requireThat(mapped == translateThroughTheTree(input, mappings), "translation agrees with the tree path", input,
              mapped);
  const std::vector<pathMapping> rooted = {{"\\", "/workspace"}, {"D:\\", "/tarq-host/1"}};
  const std::string fromRooted = translateJSONOutput(std::string(input), rooted);
  requireThat(fromRooted == translateThroughTheTree(input, rooted), "translation agrees with the tree path", input,
              fromRooted);
}
#else
void checkOutputTranslation(std::string_view, bool, const std::string&) {}
#endif

}  // namespace
}  // namespace tarq

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarq;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const jsonReadResult first = readJSON(input);
  if (!first.ok) {
    requireThat(!first.error.description.empty(), "a failed read has a description", input);
    checkOutputTranslation(input, false, {});
    return 0;
  }
  std::string written;
  requireThat(writeJSON(first.document.root, written), "whatever reads is written", input);
  const jsonReadResult second = readJSON(written);
  requireThat(second.ok, "the written form reads", input, written);
  requireThat(sameTree(first.document.root, second.document.root), "the written form reads back to the same tree",
              input, written);
  std::string again;
  requireThat(writeJSON(second.document.root, again), "the written form is written again", written);
  requireThat(again == written, "writing the written form again gives the same bytes", written, again);
  checkOutputTranslation(input, true, written);
  return 0;
}
