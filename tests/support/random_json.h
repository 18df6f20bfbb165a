/*
 * Builds a JSON text by recursive descent: a value may open a container, which fills itself with
 * values one level deeper until the depth limit leaves only scalars. One engine feeds the choices,
 * so adding or moving a draw changes what a seed replays. The grammar stays valid, though string
 * bytes may not be UTF-8.
 */
#pragma once
// Random JSON texts for the round-trip checks of the reader, writer and
// output translation.
#include <cstdint>
#include <random>
#include <string>

namespace tarq {

struct randomJSON {
  std::mt19937_64 random;
  // Containers open at depths 0 to 5, so at most six nest; a value at depth 6 is a scalar.
  int maxDepth = 6;

  explicit randomJSON(std::uint64_t seed) : random(seed) {}

  // Gives 0 to n - 1; n must be positive, as zero would divide by zero.
  int below(int n) { return static_cast<int>(random() % static_cast<std::uint64_t>(n)); }

  void space(std::string& out) {
    static const char blanks[] = {' ', '\t', '\n', '\r'};
    for (int n = below(4) == 0 ? below(3) : 0; n > 0; --n) out.push_back(blanks[below(4)]);
  }

  // String contents as JSON source: plain text, escapes, raw UTF-8, bad
  // bytes, surrogate escapes and container paths.
  void stringBody(std::string& out) {
    static const char* pieces[] = {
        "a", "B", "z", "_", "/", "\\/", "<", ">", "&", "\\\"", "\\\\", "\\n", "\\t", "\\u0001", "\\u001f",
        "\\u00e9", "\xC3\xA9", "\xE2\x80\xA8", "\\u2029", "\xF0\x9F\x98\x80", "\\ud83d\\ude00", "\\ud800",
        "\\udc00x", "\xFF", "\xC0\xAF", "\xED\xA0\x80", "\xE2\x82", "\x7F", "/workspace", "/workspace/a.md",
        "/tarq-host/1/x", "/tarq-host/10", "..", "C:\\\\docs", " ", "'", "/tarq-host/2", "/tarq-host/3/",
        "\\\\", "//",
    };
    constexpr int pieceCount = sizeof pieces / sizeof pieces[0];
    for (int n = below(5); n > 0; --n) out += pieces[below(pieceCount)];
  }

  // Names that are equal once escapes are resolved or once container paths
  // are translated (with a root C:\docs at /workspace).
  static constexpr const char* collidingNames[] = {
      "/workspace/a.md", "/workspace/./a.md", "/workspace//a.md", "\\/workspace\\/a.md", "C:\\\\docs\\\\a.md",
      "/workspace/b/../a.md", "/workspace", "/workspace/", "/tarq-host/1", "/tarq-host/1/a.md", "\\u0061", "a",
  };

  void number(std::string& out) {
    // Edges of a double: 2e-324 rounds to zero but 3e-324 to the smallest subnormal, and
    // 9007199254740993 is 2^53 + 1, which a double can't hold.
    static const char* fixed[] = {"0", "-0", "-0.0", "1e21", "1e-7", "5e-324", "1.7976931348623157e308",
                                  "1e-400", "-1e-400", "9007199254740993", "0.1", "1E+2", "2.50E+3",
                                  "0e500", "2e-324", "3e-324", "0.000001", "0.0000001", "123e-9", "1e20",
                                  "999999999999999999999", "12345678901234567890", "123456789012345678901234",
                                  "-2.5E-10", "10000000000000000000000000000000000000000e-40", "100", "-7"};
    switch (below(4)) {
      case 0: out += fixed[below(sizeof fixed / sizeof fixed[0])]; return;
      // The shift varies the magnitude: by 0 it keeps all 64 bits, by 63 it leaves 0 or -1.
      case 1: out += std::to_string(static_cast<std::int64_t>(random()) >> below(64)); return;
      default: break;
    }
    std::uniform_real_distribution<double> mantissa(-10, 10);
    out += std::to_string(mantissa(random));
    if (below(2) == 0) {
      out += 'e';
      // From -300 to 299, so with a mantissa within 10 of zero the number stays finite.
      out += std::to_string(below(600) - 300);
    }
  }

  void value(std::string& out, int depth) {
    const int kind = depth >= maxDepth ? below(5) : below(7);
    space(out);
    switch (kind) {
      case 0: out += "null"; break;
      case 1: out += below(2) ? "true" : "false"; break;
      case 2: number(out); break;
      case 3:
      case 4:
        out.push_back('"');
        stringBody(out);
        out.push_back('"');
        break;
      case 5: container(out, depth, '[', ']', false); break;
      default: container(out, depth, '{', '}', true); break;
    }
    space(out);
  }

  void container(std::string& out, int depth, char open, char close, bool isObject) {
    out.push_back(open);
    const int count = below(5);
    for (int i = 0; i < count; ++i) {
      if (i > 0) out.push_back(',');
      if (isObject) {
        space(out);
        out.push_back('"');
        if (below(3) == 0) {
          out += "k";  // repeated names
        } else if (below(3) == 0) {
          out += collidingNames[below(sizeof collidingNames / sizeof collidingNames[0])];
        } else {
          stringBody(out);
        }
        out.push_back('"');
        space(out);
        out.push_back(':');
      }
      value(out, depth + 1);
    }
    // Where there are members, value() has already put blanks around them.
    if (count == 0) space(out);
    out.push_back(close);
  }

  std::string document() {
    std::string out;
    value(out, 0);
    return out;
  }
};

}  // namespace tarq
