#pragma once
// The escapes of JSON strings, for the reader and for everything else that
// decodes or writes one.
#include <cstdint>
#include <string_view>

namespace tarq {

// What a backslash followed by e stands for, for the escapes other than
// \u; 0 when e begins none of them.
inline char simpleEscapeValue(unsigned char e) {
  switch (e) {
    case '"': return '"';
    case '\\': return '\\';
    case '/': return '/';
    case 'b': return '\b';
    case 'f': return '\f';
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    default: return 0;
  }
}

inline int hexDigitValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// How a byte is written inside a string when it must be escaped: the
// quotation mark, the backslash and control bytes (short forms where there
// are some, else \u00 and two lower-case hexadecimal digits). Fills room
// and returns the part used.
inline std::string_view escapedByte(unsigned char c, char (&room)[6]) {
  switch (c) {
    case '"': return "\\\"";
    case '\\': return "\\\\";
    case '\b': return "\\b";
    case '\f': return "\\f";
    case '\n': return "\\n";
    case '\r': return "\\r";
    case '\t': return "\\t";
    default: break;
  }
  static const char digits[] = "0123456789abcdef";
  room[0] = '\\';
  room[1] = 'u';
  room[2] = room[3] = '0';
  room[4] = digits[c >> 4];
  room[5] = digits[c & 15];
  return std::string_view(room, 6);
}

}  // namespace tarq
