#include "system/environment.h"

#include <algorithm>

#include "text/case_fold.h"

namespace tarq {
namespace {

// Names compare as the system compares them, code unit by code unit through
// its upper-case table. That table pairs a letter with its simple uppercase
// only where the uppercase's simple lowercase leads back to it: k and K are
// one letter, the Kelvin sign stays apart from both, and so do long s,
// dotless i and final sigma. Neither plain simple uppercasing (which turns
// dotless i into I) nor plain simple folding (which turns the Kelvin sign
// into k) gives the system's answer; folding limited to those pairs does.
// A letter beyond U+FFFF, two surrogate code units, has no case here, as
// for the system; no letter below it folds to one beyond.
char16_t nameUnitKey(char16_t unit) { return static_cast<char16_t>(foldCasePair(unit)); }

}  // namespace

std::vector<std::u16string> splitEnvironmentBlock(std::u16string_view block) {
  std::vector<std::u16string> entries;
  std::size_t pos = 0;
  while (pos < block.size()) {
    const std::size_t end = block.find(u'\0', pos);
    const std::size_t stop = end == std::u16string_view::npos ? block.size() : end;
    if (stop == pos) break;
    entries.emplace_back(block.substr(pos, stop - pos));
    pos = stop + 1;
  }
  return entries;
}

std::u16string_view environmentName(std::u16string_view entry) {
  const std::size_t from = entry.starts_with(u'=') ? 1 : 0;
  const std::size_t equals = entry.find(u'=', from);
  return equals == std::u16string_view::npos ? entry : entry.substr(0, equals);
}

bool sameEnvironmentName(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (nameUnitKey(a[i]) != nameUnitKey(b[i])) return false;
  }
  return true;
}

std::u16string environmentNameKey(std::u16string_view name) {
  std::u16string key(name);
  for (char16_t& unit : key) unit = nameUnitKey(unit);
  return key;
}

std::optional<std::u16string_view> environmentValue(std::u16string_view block, std::u16string_view name) {
  std::size_t pos = 0;
  while (pos < block.size()) {
    const std::size_t end = std::min(block.find(u'\0', pos), block.size());
    if (end == pos) break;
    const std::u16string_view entry = block.substr(pos, end - pos);
    const std::u16string_view entryName = environmentName(entry);
    if (entryName.size() < entry.size() && sameEnvironmentName(entryName, name)) {
      return entry.substr(entryName.size() + 1);
    }
    pos = end + 1;
  }
  return std::nullopt;
}

}  // namespace tarq
