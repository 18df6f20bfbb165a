#pragma once
// A string's text decoded from the bytes the tool wrote, for a caller that
// changes a part of it and puts the rest back byte for byte.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarq {

// raw is what stands between the quotation marks of a string the reader
// has accepted. Escapes are resolved as the reader resolves them; every
// other byte is kept as it is, valid UTF-8 or not. rawAt[i] is where the
// byte text[i] comes from in raw (the start of its escape), and
// rawAt[text.size()] is raw.size().
void decodeJSONStringKeepingBytes(std::string_view raw, std::string& text, std::vector<std::uint32_t>& rawAt);

}  // namespace tarq
