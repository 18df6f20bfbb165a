/*
 * Prepares the environment for docker.exe in two steps: dockerEnvironment cleans the list of
 * entries, and joinEnvironmentBlock flattens a list into one NUL-separated block.
 */
#include "command/environment_block.h"

#include <unordered_map>

#include "system/environment.h"

namespace tarq {

std::vector<std::u16string> dockerEnvironment(const std::vector<std::u16string>& entries) {
  std::unordered_map<std::u16string, std::size_t> lastIndex;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // A later entry overwrites the index of an earlier one with the same key, so the second pass
    // keeps only the last.
    if (!entries[i].empty()) lastIndex[environmentNameKey(environmentName(entries[i]))] = i;
  }
  std::vector<std::u16string> result;
  result.reserve(lastIndex.size() + 1);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].empty()) continue;
    // Each key looked up here was stored by the first pass, so operator[] adds nothing.
    if (lastIndex[environmentNameKey(environmentName(entries[i]))] == i) result.push_back(entries[i]);
  }
  if (!lastIndex.contains(environmentNameKey(u"SYSTEMROOT"))) result.emplace_back(u"SYSTEMROOT=");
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
