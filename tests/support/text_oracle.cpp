#include "text_oracle.h"

#include "json_tree.h"

namespace tarq::oracle {
namespace {

constexpr char escape = '\x1B';

bool isOneOf(char c, std::string_view set) { return set.find(c) != std::string_view::npos; }

// White space, control characters, quotes and < > | * ? ) ] } , ; : end a path.
bool endsAPath(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte <= 0x20 || byte == 0x7F || isOneOf(c, "\"'`<>|*?)]},;:");
}

// A path may begin after white space, a quote, an opening bracket, < = , :
// and after BEL, which ends an OSC sequence.
bool pathMayFollow(char c) { return isOneOf(c, std::string_view(" \t\n\v\f\r\"'`([{<=,:\a", 17)); }

bool inRange(char c, unsigned low, unsigned high) {
  const auto byte = static_cast<unsigned char>(c);
  return byte >= low && byte <= high;
}

struct escapeRead {
  std::size_t length;  // the bytes it took, ESC included
  bool complete;
};

// An escape sequence at the start of s (s[0] is ESC): ESC [, parameter
// bytes, intermediate bytes and a final byte; or ESC, intermediate bytes
// and a final byte; or ESC and a final byte. Read as far as it fits.
escapeRead readEscapeSequence(std::string_view s) {
  std::size_t i = 1;
  auto fits = [&](unsigned low, unsigned high) { return i < s.size() && inRange(s[i], low, high); };
  if (i < s.size() && s[i] == '[') {
    ++i;
    while (fits(0x30, 0x3F)) ++i;
    while (fits(0x20, 0x2F)) ++i;
    if (fits(0x40, 0x7E)) return {i + 1, true};
    return {i, false};
  }
  while (fits(0x20, 0x2F)) ++i;
  if (fits(0x30, 0x7E)) return {i + 1, true};
  return {i, false};
}

// Without a final full stop, unless the last element is "." or "..".
std::string_view withoutFullStop(std::string_view wouldBe) {
  if (wouldBe.empty() || wouldBe.back() != '.') return wouldBe;
  const std::string_view last = wouldBe.substr(wouldBe.rfind('/') + 1);
  return last == "." || last == ".." ? wouldBe : wouldBe.substr(0, wouldBe.size() - 1);
}

bool isContainerPath(std::string_view path, const std::vector<pathMapping>& mappings) {
  for (const pathMapping& m : mappings) {
    if (path == m.container || (path.starts_with(m.container) && path[m.container.size()] == '/')) return true;
  }
  return false;
}

std::string textRuleOnLine(std::string_view line, const std::vector<pathMapping>& mappings) {
  std::string out;
  bool mayBegin = true;  // the start of a line
  for (std::size_t i = 0; i < line.size();) {
    const char c = line[i];
    if (c == escape) {
      const escapeRead read = readEscapeSequence(line.substr(i));
      out += line.substr(i, read.length);
      i += read.length;
      mayBegin = read.complete;
      continue;
    }
    if (c == '/' && mayBegin) {
      std::size_t end = i + 1;
      while (end < line.size() && !endsAPath(line[end])) ++end;
      const std::string_view wouldBe = line.substr(i, end - i);
      const std::string_view path = withoutFullStop(wouldBe);
      if (isContainerPath(path, mappings)) {
        const bool tooLong = path.size() > 32767;
        out += tooLong ? std::string(wouldBe) : hostFormOf(path, mappings);
        i += tooLong ? wouldBe.size() : path.size();
        mayBegin = pathMayFollow(line[i - 1]);
        continue;
      }
    }
    out += c;
    mayBegin = pathMayFollow(c);
    ++i;
  }
  return out;
}

bool startsLikeJSON(std::string_view line) { return line.starts_with('{') || line.starts_with('['); }

std::string translateLine(std::string_view line, const std::vector<pathMapping>& mappings) {
  if (startsLikeJSON(line)) {
    jsonReadResult read = readJSON(line);
    std::string written;
    if (read.ok) {
      translateJSONValue(read.document.root, mappings);
      if (writeJSON(read.document.root, written)) return written;
    }
  }
  return textRuleOnLine(line, mappings);
}

}  // namespace

std::string translateTextByRule(std::string_view text, const std::vector<pathMapping>& mappings) {
  const std::size_t nul = std::min(text.find('\0'), text.size());
  std::string out;
  std::size_t start = 0;
  while (start < nul) {
    std::size_t end = start;
    while (end < nul && text[end] != '\n' && text[end] != '\r') ++end;
    out += translateLine(text.substr(start, end - start), mappings);
    if (end < nul) out += text[end];
    start = end + 1;
  }
  out += text.substr(nul);  // from a NUL on, unchanged
  return out;
}

std::string translateOutputByRule(std::string_view text, const std::vector<pathMapping>& mappings) {
  if (readJSON(text).ok) return translateThroughTheTree(text, mappings);
  return translateTextByRule(text, mappings);
}

}  // namespace tarq::oracle
