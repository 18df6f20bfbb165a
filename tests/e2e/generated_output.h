#pragma once
// Large outputs that the stand-in generates and the tests rebuild on their
// side: a byte pattern, and a JSON document full of paths.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarq::e2e {

inline char patternByte(std::uint64_t position) { return static_cast<char>((position * 31 + position / 4093) % 251); }

inline void appendPattern(std::string& out, std::uint64_t from, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) out.push_back(patternByte(from + i));
}

// How the generated document writes its two folders and the separator,
// as they stand inside JSON strings.
struct pathForms {
  std::string_view root, added, separator;
};
inline constexpr pathForms containerForms{"/workspace", "/tarq-host/1", "/"};
// The same folders once translated, for the root C:\proj and the added
// folder D:\data, with backslashes escaped.
inline constexpr pathForms hostForms{"C:\\\\proj", "D:\\\\data", "\\\\"};

inline void appendGeneratedPath(std::string& out, const pathForms& forms, std::uint64_t i) {
  out.append(i % 3 == 0 ? forms.added : forms.root).append(forms.separator);
  out.append("d").append(std::to_string(i % 97)).append(forms.separator);
  out.append("f").append(std::to_string(i)).append(".md");
}

// An array of records, already in the writer's compact, sorted form, so
// that the translated document differs from the captured one only in its
// paths. Each record (about 140 bytes) holds a path as a value and as a
// member name, and strings that must stay as they are.
inline std::string generatedJson(std::uint64_t records, const pathForms& forms) {
  std::string out;
  out.reserve(records * 150 + 2);
  out.push_back('[');
  for (std::uint64_t i = 0; i < records; ++i) {
    if (i > 0) out.push_back(',');
    out.append("{\"at\":").append(std::to_string(i)).append(",\"path\":\"");
    appendGeneratedPath(out, forms, i);
    out.append("\",\"refs\":{\"");
    appendGeneratedPath(out, forms, i + 1);
    out.append("\":[-0.5,null,true,\"/workspace2/x\",\"see /workspace/a\"]}}");
  }
  out.push_back(']');
  return out;
}

}  // namespace tarq::e2e
