/*
 * Answers questions about a path that may still be growing, from the bytes passed in alone.
 * Nothing is stored between calls, so whatever came earlier has to be handed in as `before` or
 * `from`. A true result on partial text is provisional, as later bytes can overturn it.
 */
#include "output/path_bounds.h"

#include "text/ascii.h"

namespace tarq {

std::size_t quotedPathStop(std::string_view c, std::size_t from, char quote, char before) {
  for (std::size_t at = from; at < c.size(); before = c[at++]) {
    const char b = c[at];
    if (b == quote || isControlByte(b) || (b == '/' && pathMayFollowByte(before))) return at;
  }
  return c.size();
}

std::string_view withoutFinalDot(std::string_view wouldBe) {
  if (!wouldBe.ends_with('.')) return wouldBe;
  // Without a "/", rfind gives npos and adding 1 wraps to 0, so the whole text is the last
  // element.
  const std::string_view last = wouldBe.substr(wouldBe.rfind('/') + 1);
  if (last == "." || last == "..") return wouldBe;
  return wouldBe.substr(0, wouldBe.size() - 1);
}

bool mayBeContainerPath(std::string_view open, const std::vector<pathMapping>& mappings) {
  for (const pathMapping& mapping : mappings) {
    const std::string_view container = mapping.container;
    if (open.size() <= container.size()) {
      if (container.starts_with(open)) return true;
      continue;
    }
    if (!open.starts_with(container)) continue;
    const char next = open[container.size()];
    // "/workspace." stays possible only while the dot is last; "/workspace.x" is ruled out.
    if (next == '/' || (next == '.' && open.size() == container.size() + 1)) return true;
  }
  return false;
}

bool mayHoldContainerPath(std::string_view text, const std::vector<pathMapping>& mappings) {
  if (text.find('/') == std::string_view::npos) return false;
  for (const pathMapping& mapping : mappings) {
    if (text.find(mapping.container) != std::string_view::npos) return true;
  }
  return false;
}

bool continuesFileScheme(std::string_view bytes, std::size_t from) {
  if (from + bytes.size() > fileScheme.size()) return false;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (asciiLower(bytes[i]) != fileScheme[from + i]) return false;
  }
  return true;
}

std::size_t uriPathStart(std::string_view open) {
  if (open.size() < 2) return std::string_view::npos;
  // "/C:/x" gives 0, "//host/x" gives 6, and "///x", with its empty host, gives 2.
  if (open[1] != '/') return 0;
  const std::size_t slash = open.find('/', 2);
  return slash;
}

}  // namespace tarq
