#include "command/environment_block.h"

#include <unordered_map>

namespace tarq {
namespace {

// Environment names are ASCII in practice; other letters compare exactly.
std::u16string upperName(std::u16string_view name) {
  std::u16string upper(name);
  for (char16_t& c : upper) {
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  }
  return upper;
}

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

std::vector<std::u16string> dockerEnvironment(const std::vector<std::u16string>& entries) {
  std::unordered_map<std::u16string, std::size_t> lastIndex;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!entries[i].empty()) lastIndex[upperName(environmentName(entries[i]))] = i;
  }
  std::vector<std::u16string> result;
  result.reserve(lastIndex.size() + 1);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].empty()) continue;
    if (lastIndex[upperName(environmentName(entries[i]))] == i) result.push_back(entries[i]);
  }
  if (!lastIndex.contains(u"SYSTEMROOT")) result.emplace_back(u"SYSTEMROOT=");
  return result;
}

std::u16string joinEnvironmentBlock(const std::vector<std::u16string>& entries) {
  std::u16string block;
  for (const std::u16string& entry : entries) {
    block.append(entry);
    block.push_back(u'\0');
  }
  // An empty block still needs its terminating empty entry.
  if (entries.empty()) block.push_back(u'\0');
  block.push_back(u'\0');
  return block;
}

}  // namespace tarq
