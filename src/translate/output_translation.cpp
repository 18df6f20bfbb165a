#include "translate/output_translation.h"

#include <algorithm>
#include <span>

#include "json/json_rewriter.h"
#include "translate/windows_path.h"

namespace tarq {

namespace {

// The mapping list with, for each host, whether it is already clean and
// absolute: then host + "\" + plain elements is clean as it stands.
struct preparedMappings {
  const std::vector<pathMapping>& list;
  std::vector<char> hostIsClean;
};

preparedMappings prepareMappings(const std::vector<pathMapping>& mappings) {
  preparedMappings prepared{mappings, {}};
  for (const pathMapping& m : mappings) {
    prepared.hostIsClean.push_back(isAbsolutePath(m.host) && cleanPath(m.host) == m.host);
  }
  return prepared;
}

// True when rest ("" or "/" and elements) has no empty, "." or ".." element
// and no trailing separator, so cleaning would leave it as it is.
bool restIsPlain(std::string_view rest) {
  std::size_t i = 0;
  while (i < rest.size()) {
    ++i;  // the separator
    const std::size_t start = i;
    while (i < rest.size() && !isPathSeparator(rest[i])) ++i;
    const std::string_view element = rest.substr(start, i - start);
    if (element.empty() || element == "." || element == "..") return false;
  }
  return true;
}

void appendWithBackslashes(std::string& out, std::string_view text) {
  const std::size_t start = out.size();
  out.append(text);
  std::replace(out.begin() + static_cast<std::ptrdiff_t>(start), out.end(), '/', '\\');
}

// Appends rest with one separator between. Empty elements at the start of
// rest mean nothing, but behind a host that ends in a separator (a rooted
// root, a lone "\") they would read as the start of a share name.
void joinRest(std::string& hostPath, std::string_view rest) {
  std::size_t skip = 0;
  while (skip < rest.size() && isPathSeparator(rest[skip])) ++skip;
  if (skip == 0) return;  // rest is empty
  if (!hostPath.empty() && !isPathSeparator(hostPath.back())) hostPath.push_back('\\');
  appendWithBackslashes(hostPath, rest.substr(skip));
}

bool translatePath(std::string_view text, const preparedMappings& mappings, std::string& hostPath) {
  if (text.empty() || text[0] != '/') return false;  // every container path is absolute
  for (std::size_t i = 0; i < mappings.list.size(); ++i) {
    const pathMapping& mapping = mappings.list[i];
    const std::string_view container = mapping.container;
    if (!text.starts_with(container)) continue;
    const std::string_view rest = text.substr(container.size());
    if (!rest.empty() && rest[0] != '/') continue;
    hostPath.assign(mapping.host);
    if (mappings.hostIsClean[i] && restIsPlain(rest)) {
      if (!rest.empty() && hostPath.back() == '\\') hostPath.pop_back();
      appendWithBackslashes(hostPath, rest);
    } else {
      joinRest(hostPath, rest);
      hostPath = cleanPath(hostPath);
    }
    return true;
  }
  return false;
}

// Visits every object and array under value without recursion; strings are
// translated when they are member names, and also as values when asked.
void translateStrings(jsonDocument& document, jsonValue& value, const preparedMappings& mappings,
                      bool alsoValues) {
  std::string hostPath;
  auto translateString = [&](jsonValue& s) {
    if (translatePath(textOf(s), mappings, hostPath)) replaceText(document, s, hostPath);
  };
  std::vector<jsonValue*> pending{&value};
  while (!pending.empty()) {
    jsonValue& v = *pending.back();
    pending.pop_back();
    if (kindOf(v) == jsonKind::string && alsoValues) {
      translateString(v);
    } else if (kindOf(v) == jsonKind::array) {
      for (jsonValue& element : elementsOf(v)) {
        if (kindOf(element) >= jsonKind::string) pending.push_back(&element);
      }
    } else if (kindOf(v) == jsonKind::object) {
      for (jsonMember& member : membersOf(v)) {
        translateString(member.name);
        if (kindOf(member.value) >= jsonKind::string) pending.push_back(&member.value);
      }
    }
  }
}

}  // namespace

bool translateContainerPath(std::string_view text, const std::vector<pathMapping>& mappings, std::string& hostPath) {
  return translatePath(text, prepareMappings(mappings), hostPath);
}

void translateJSONValue(jsonDocument& document, jsonValue& value, const std::vector<pathMapping>& mappings) {
  translateStrings(document, value, prepareMappings(mappings), true);
}

// One pass over the captured bytes: strings, member names included, are
// translated as they are met and the compact form is written directly,
// without a value tree.
std::string translateJSONOutput(std::string captured, const std::vector<pathMapping>& mappings) {
  const preparedMappings prepared = prepareMappings(mappings);
  jsonRewriter rewriter = startJSONRewriting(captured);
  std::string hostPath;
  std::string_view text;
  while (rewriteUntilString(rewriter, text)) {
    rewriteString(rewriter, translatePath(text, prepared, hostPath) ? std::string_view(hostPath) : text);
  }
  if (rewriter.cursor.failed) return captured;
  // The captured bytes are read to the end: their buffer may take the result.
  std::string output = finishJSONRewriting(rewriter, std::move(captured));
  output.push_back('\n');
  return output;
}

}  // namespace tarq
