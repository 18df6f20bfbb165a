#include "text_oracle.h"

#include "json_tree.h"

namespace tarq::oracle {
namespace {

constexpr char escape = '\x1B';
constexpr std::size_t longestPath = 32767;

bool isOneOf(char c, std::string_view set) { return set.find(c) != std::string_view::npos; }

bool isControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }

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

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

struct escapeRead {
  std::size_t length;  // the bytes it took, ESC included
  bool complete;
};

// A hyperlink, "ESC ] 8 ;", its parameters and the ";" before its address.
// Any other "ESC ]" is read as the two bytes alone.
escapeRead readOSC(std::string_view s) {
  if (s.size() < 3 || s[2] != '8') return {2, true};
  if (s.size() < 4 || s[3] != ';') return {3, false};
  std::size_t i = 4;
  while (i < s.size() && inRange(s[i], 0x20, 0x7E) && s[i] != ';') ++i;
  if (i < s.size() && s[i] == ';') return {i + 1, true};
  return {i, false};
}

// An escape sequence at the start of s (s[0] is ESC): ESC [, parameter
// bytes, intermediate bytes and a final byte; or ESC ] (above); or ESC,
// intermediate bytes and a final byte; or ESC and a final byte. Read as far
// as it fits.
escapeRead readEscapeSequence(std::string_view s) {
  std::size_t i = 1;
  auto fits = [&](unsigned low, unsigned high) { return i < s.size() && inRange(s[i], low, high); };
  if (i < s.size() && s[i] == ']') return readOSC(s);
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

const pathMapping* mappingOf(std::string_view path, const std::vector<pathMapping>& mappings) {
  for (const pathMapping& m : mappings) {
    if (path == m.container || (path.starts_with(m.container) && path[m.container.size()] == '/')) return &m;
  }
  return nullptr;
}

// Whether the ".." elements of a path's rest lead above its mount point;
// "/" and "\" both separate.
bool climbs(std::string_view rest) {
  int depth = 0;
  std::string element;
  const std::string elements = std::string(rest) + "/";
  for (const char c : elements) {
    if (c != '/' && c != '\\') {
      element += c;
      continue;
    }
    if (element == "..") --depth;
    if (element != ".." && element != "." && !element.empty()) ++depth;
    if (depth < 0) return true;
    element.clear();
  }
  return false;
}

// The rest of a path behind its mount point, and whether it has a host form.
struct pathParts {
  const pathMapping* mapping = nullptr;
  std::string rest;  // behind the host, which may end in a separator already
};

pathParts partsOf(std::string_view path, const std::vector<pathMapping>& mappings) {
  const pathMapping* m = mappingOf(path, mappings);
  if (m == nullptr) return {};
  std::string rest(path.substr(m->container.size()));
  if (climbs(rest)) return {};
  const bool hostEndsInSeparator = !m->host.empty() && (m->host.back() == '\\' || m->host.back() == '/');
  if (hostEndsInSeparator && !rest.empty()) rest.erase(0, 1);
  return {m, rest};
}

// What stands for the mount point in the literal form: the host folder.
// The rest follows with "/" made "\".
bool literalHostFolder(std::string_view path, const std::vector<pathMapping>& mappings, std::string& out) {
  const pathParts parts = partsOf(path, mappings);
  if (parts.mapping == nullptr) return false;
  out = parts.mapping->host;
  return true;
}

bool keptInURI(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || isOneOf(c, "-._~!$&'()*+,;=:@");
}

std::string percentEncoded(std::string_view folder) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : folder) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '\\' || c == '/') {
      out += '/';
    } else if (keptInURI(c)) {
      out += c;
    } else {
      out += {'%', hex[b >> 4], hex[b & 15]};
    }
  }
  return out;
}

// What follows "file:" for the mount point: "///C:/..." or "//server/share/...".
// The rest follows as written.
bool fileURIFolder(std::string_view path, const std::vector<pathMapping>& mappings, std::string& out) {
  const pathParts parts = partsOf(path, mappings);
  if (parts.mapping == nullptr) return false;
  const std::string& host = parts.mapping->host;
  const auto separator = [](char c) { return c == '\\' || c == '/'; };
  const bool drive = host.size() >= 3 && ((host[0] | 0x20) >= 'a' && (host[0] | 0x20) <= 'z') && host[1] == ':' &&
                     separator(host[2]);
  const bool share = host.size() >= 3 && separator(host[0]) && separator(host[1]) && !isOneOf(host[2], "?./\\");
  if (drive) {
    out = "///" + percentEncoded(host);
  } else if (share) {
    out = "//" + percentEncoded(host.substr(2));
  } else {
    return false;
  }
  return true;
}

// A change the rule makes: `length` bytes at `at` become `text`.
struct change {
  std::size_t at, length;
  std::string text;
};

std::vector<change> changesInText(std::string_view text, const std::vector<pathMapping>& mappings);

// One line of text, read byte after byte. cutByNUL: a NUL follows it.
struct lineReading {
  std::string_view line;
  bool cutByNUL;
  const std::vector<pathMapping>& mappings;
  std::vector<bool> mayBeginAt;  // per position: a path may begin there
  std::vector<change> changes;
  std::size_t i = 0;
};

std::size_t plainEnd(std::string_view line, std::size_t from) {
  while (from < line.size() && !endsAPath(line[from])) ++from;
  return from;
}

enum class pathRead { none, replaced, skipped };

// The text line[from, end), whose path begins at pathAt, becomes its host
// form: what stands for the mount point becomes the host folder, and in the
// literal form each "/" of the rest a "\\"; each change is one of its own,
// so that a record's string keeps the rest as the tool wrote it.
void replacePath(lineReading& r, std::size_t from, std::size_t pathAt, std::size_t end, const std::string& folder,
                 bool literal) {
  const std::size_t restAt = end - partsOf(r.line.substr(pathAt, end - pathAt), r.mappings).rest.size();
  r.changes.push_back({from, restAt - from, folder});
  for (std::size_t k = restAt; k < end && literal; ++k) {
    if (r.line[k] == '/') r.changes.push_back({k, 1, "\\"});
  }
}

// The would-be path line[pathAt, end), which `from` begins (behind "file:"
// the URI's "//" and host name come first).
pathRead readWouldBe(lineReading& r, std::size_t from, std::size_t pathAt, std::size_t end, bool uri) {
  const std::string_view path = withoutFullStop(r.line.substr(pathAt, end - pathAt));
  if (path.size() > longestPath) {
    if (mappingOf(path, r.mappings) == nullptr) return pathRead::none;
    r.i = end;
    return pathRead::skipped;
  }
  if (end == r.line.size() && r.cutByNUL) return pathRead::none;
  std::string host;
  if (!(uri ? fileURIFolder(path, r.mappings, host) : literalHostFolder(path, r.mappings, host))) return pathRead::none;
  replacePath(r, from, pathAt, pathAt + path.size(), host, !uri);
  r.i = pathAt + path.size();
  return pathRead::replaced;
}

pathRead readPlain(lineReading& r, std::size_t at) { return readWouldBe(r, at, at, plainEnd(r.line, at + 1), false); }

// Right after a quote: up to the same quote, when it comes before a control
// character and before any place inside where a path may begin.
pathRead readQuoted(lineReading& r, std::size_t at) {
  const std::string_view line = r.line;
  const char quote = line[at - 1];
  std::size_t k = at + 1;
  while (k < line.size() && line[k] != quote && !isControl(line[k]) && !(line[k] == '/' && pathMayFollow(line[k - 1]))) {
    ++k;
  }
  std::string host;
  if (k < line.size() && line[k] == quote && k - at <= longestPath &&
      literalHostFolder(line.substr(at, k - at), r.mappings, host)) {
    replacePath(r, at, at, k, host, true);
    r.i = k;
    return pathRead::replaced;
  }
  return readPlain(r, at);
}

pathRead readFileURI(lineReading& r, std::size_t at) {
  const std::string_view line = r.line;
  std::size_t pathAt = at;
  if (at + 1 < line.size() && line[at + 1] == '/') {
    std::size_t h = at + 2;
    while (h < line.size() && line[h] != '/' && !endsAPath(line[h])) ++h;
    if (h - (at + 2) > 255 || h == line.size() || line[h] != '/') return pathRead::none;
    pathAt = h;
  }
  return readWouldBe(r, at, pathAt, plainEnd(line, pathAt + 1), true);
}

bool afterFileScheme(const lineReading& r, std::size_t at) {
  if (at < 5 || !r.mayBeginAt[at - 5]) return false;
  std::string scheme;
  for (std::size_t k = at - 5; k < at; ++k) scheme += lower(r.line[k]);
  return scheme == "file:";
}

std::vector<change> changesInLine(std::string_view line, bool cutByNUL, const std::vector<pathMapping>& mappings) {
  lineReading r{line, cutByNUL, mappings, std::vector<bool>(line.size() + 1, false), {}};
  bool mayBegin = true;  // the start of a line
  while (r.i < line.size()) {
    const char c = line[r.i];
    r.mayBeginAt[r.i] = mayBegin;
    if (c == escape) {
      const escapeRead read = readEscapeSequence(line.substr(r.i));
      r.i += read.length;
      mayBegin = read.complete;
      continue;
    }
    if (c == '/' && mayBegin) {
      const std::size_t at = r.i;
      const pathRead read = afterFileScheme(r, at)                        ? readFileURI(r, at)
                            : at > 0 && isOneOf(line[at - 1], "\"'") ? readQuoted(r, at)
                                                                         : readPlain(r, at);
      if (read != pathRead::none) {
        mayBegin = pathMayFollow(line[r.i - 1]);
        continue;
      }
    }
    mayBegin = pathMayFollow(c);
    ++r.i;
  }
  return r.changes;
}

// --- JSON Lines records ------------------------------------------------------

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  return (c | 0x20) - 'a' + 10;
}

void putUtf8(std::string& out, unsigned cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += {static_cast<char>(0xC0 | (cp >> 6)), static_cast<char>(0x80 | (cp & 0x3F))};
  } else if (cp < 0x10000) {
    out += {static_cast<char>(0xE0 | (cp >> 12)), static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
            static_cast<char>(0x80 | (cp & 0x3F))};
  } else {
    out += {static_cast<char>(0xF0 | (cp >> 18)), static_cast<char>(0x80 | ((cp >> 12) & 0x3F)),
            static_cast<char>(0x80 | ((cp >> 6) & 0x3F)), static_cast<char>(0x80 | (cp & 0x3F))};
  }
}

// A string's text from its bytes between the quotation marks (which hold
// a valid JSON string), every byte outside an escape kept; from[i] is the
// offset of the escape or byte that text[i] comes from.
struct decodedString {
  std::string text;
  std::vector<std::size_t> from;
};

unsigned unitAt(std::string_view raw, std::size_t at) {
  unsigned unit = 0;
  for (std::size_t k = at + 2; k < at + 6; ++k) unit = unit * 16 + static_cast<unsigned>(hexValue(raw[k]));
  return unit;
}

decodedString decodeKeepingBytes(std::string_view raw) {
  decodedString d;
  const auto put = [&](std::size_t at, std::string_view bytes) {
    d.text += bytes;
    d.from.insert(d.from.end(), bytes.size(), at);
  };
  for (std::size_t i = 0; i < raw.size();) {
    if (raw[i] != '\\') {
      put(i, raw.substr(i, 1));
      ++i;
      continue;
    }
    const char e = raw[i + 1];
    if (e != 'u') {
      const std::string_view from = "\"\\/bfnrt", to = "\"\\/\b\f\n\r\t";
      put(i, to.substr(from.find(e), 1));
      i += 2;
      continue;
    }
    unsigned cp = unitAt(raw, i);
    std::size_t length = 6;
    const bool high = cp >= 0xD800 && cp <= 0xDBFF;
    if (high && i + 12 <= raw.size() && raw[i + 6] == '\\' && raw[i + 7] == 'u') {
      const unsigned low = unitAt(raw, i + 6);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        length = 12;
      }
    }
    if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xFFFD;
    std::string bytes;
    putUtf8(bytes, cp);
    put(i, bytes);
    i += length;
  }
  d.from.push_back(raw.size());
  return d;
}

// Only what JSON requires: the quotation mark, the backslash and control bytes.
std::string escaped(std::string_view text) {
  static const char hex[] = "0123456789abcdef";
  std::string out;
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    const std::size_t shortForm = std::string_view("\"\\\b\f\n\r\t").find(c);
    if (shortForm != std::string_view::npos && (b < 0x20 || c == '"' || c == '\\')) {
      out += '\\';
      out += "\"\\bfnrt"[shortForm];
    } else if (b < 0x20) {
      out += {'\\', 'u', '0', '0', hex[b >> 4], hex[b & 15]};
    } else {
      out += c;
    }
  }
  return out;
}

// A record changes only in its strings: each string's text goes through the
// rule, and each change replaces the bytes its text came from, escaped.
std::vector<change> changesInRecord(std::string_view line, const std::vector<pathMapping>& mappings) {
  std::vector<change> changes;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] != '"') continue;
    std::size_t end = i + 1;
    while (line[end] != '"') end += line[end] == '\\' ? 2 : 1;
    const std::size_t rawAt = i + 1;
    const decodedString d = decodeKeepingBytes(line.substr(rawAt, end - rawAt));
    for (const change& c : changesInText(d.text, mappings)) {
      const std::size_t from = rawAt + d.from[c.at], to = rawAt + d.from[c.at + c.length];
      changes.push_back({from, to - from, escaped(c.text)});
    }
    i = end;
  }
  return changes;
}

bool startsLikeJSON(std::string_view line) { return line.starts_with('{') || line.starts_with('['); }

std::vector<change> changesInText(std::string_view text, const std::vector<pathMapping>& mappings) {
  const std::size_t nul = std::min(text.find('\0'), text.size());
  std::vector<change> changes;
  std::size_t start = 0;
  while (start < nul) {
    std::size_t end = start;
    while (end < nul && text[end] != '\n' && text[end] != '\r') ++end;
    const std::string_view line = text.substr(start, end - start);
    const bool record = startsLikeJSON(line) && readJSON(line).ok;
    for (change& c : record ? changesInRecord(line, mappings) : changesInLine(line, end == nul && nul < text.size(), mappings)) {
      c.at += start;
      changes.push_back(std::move(c));
    }
    start = end + 1;
  }
  return changes;
}

std::string applied(std::string_view text, const std::vector<change>& changes) {
  std::string out;
  std::size_t done = 0;
  for (const change& c : changes) {
    out += text.substr(done, c.at - done);
    out += c.text;
    done = c.at + c.length;
  }
  out += text.substr(done);
  return out;
}

}  // namespace

std::string translateTextByRule(std::string_view text, const std::vector<pathMapping>& mappings) {
  return applied(text, changesInText(text, mappings));
}

std::string translateOutputByRule(std::string_view text, const std::vector<pathMapping>& mappings) {
  if (readJSON(text).ok) return translateThroughTheTree(text, mappings);
  return translateTextByRule(text, mappings);
}

}  // namespace tarq::oracle
