#include "config/config_file.h"

#include <cstdio>
#include <optional>

#include "paths/windows_path.h"
#include "text/case_fold.h"
#include "text/utf16.h"
#include "text/utf8.h"

namespace tarq {
namespace {

configText refused(std::string_view fileName, std::string_view reason) {
  return {false, {}, std::string(fileName), "invalid " + std::string(fileName) + ": " + std::string(reason)};
}

// A text in a form that is not read, with what to do about it.
configText refusedForm(std::string_view fileName, std::string_view form) {
  return refused(fileName, std::string(form) + "; save the file as UTF-8");
}

// The byte at pos, shown with its offset in the file, which is offset more.
std::string byteAt(std::string_view bytes, std::size_t pos, std::size_t offset) {
  char text[64];
  std::snprintf(text, sizeof text, "byte 0x%02X at offset %zu", static_cast<unsigned char>(bytes[pos]), offset + pos);
  return text;
}

// Why text read as UTF-8 is not, or nothing when it is. A NUL byte is valid
// UTF-8 but can stand nowhere in JSON, and mostly comes from UTF-16 without
// a byte order mark; offset counts the file's bytes.
std::optional<std::string> notUtf8(std::string_view text, std::size_t offset) {
  for (std::size_t pos = 0; pos < text.size();) {
    char32_t cp;
    const std::size_t length = decodeUtf8(text, pos, cp);
    if (length == 0) return "the text is not UTF-8: " + byteAt(text, pos, offset);
    if (cp == 0) {
      return "a NUL byte at offset " + std::to_string(offset + pos) + " (UTF-16 without a byte order mark is not read)";
    }
    pos += length;
  }
  return std::nullopt;
}

// The code units of UTF-16 little-endian bytes, or why they are none: an
// odd count of bytes, or a surrogate without its other half. offset counts
// the file's bytes, byte order mark included.
struct utf16Units {
  std::u16string units;
  std::string problem;
};

utf16Units readUtf16LittleEndian(std::string_view bytes, std::size_t offset) {
  if (bytes.size() % 2 != 0) return {{}, "UTF-16 text with an odd number of bytes"};
  std::u16string units(bytes.size() / 2, u'\0');
  for (std::size_t i = 0; i < units.size(); ++i) {
    units[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                     (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
  }
  for (std::size_t i = 0; i < units.size(); ++i) {
    const bool high = units[i] >= 0xD800 && units[i] <= 0xDBFF;
    const bool low = units[i] >= 0xDC00 && units[i] <= 0xDFFF;
    const bool lowFollows = i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF;
    if (low || (high && !lowFollows)) {
      return {{}, "UTF-16 text with an unpaired surrogate at offset " + std::to_string(offset + 2 * i)};
    }
    if (high) ++i;
  }
  return {std::move(units), {}};
}

}  // namespace

std::string configFileName(std::string_view programPath) { return std::string(programPath) + ".json"; }

// Byte order marks decide the form. UTF-32's come first, as the little-endian
// one begins with UTF-16's. Without a mark the text must be UTF-8 exactly: a
// file in a legacy code page would otherwise name a folder that is not the
// one the user wrote.
configText decodeConfigFile(std::string_view fileName, std::string_view bytes) {
  if (bytes.size() > configFileLimit) return refused(fileName, "the file is larger than 1 MiB (1048576 bytes)");
  if (bytes.starts_with(std::string_view("\xFF\xFE\0\0", 4)) ||
      bytes.starts_with(std::string_view("\0\0\xFE\xFF", 4))) {
    return refusedForm(fileName, "UTF-32 text is not read");
  }
  if (bytes.starts_with("\xFE\xFF")) return refusedForm(fileName, "UTF-16 big-endian text is not read");
  if (bytes.starts_with("\xFF\xFE")) {
    utf16Units read = readUtf16LittleEndian(bytes.substr(2), 2);
    if (!read.problem.empty()) return refusedForm(fileName, read.problem);
    return {true, utf16ToUtf8(read.units), std::string(fileName), {}};
  }
  const std::size_t start = bytes.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  if (std::optional<std::string> problem = notUtf8(bytes.substr(start), start)) return refusedForm(fileName, *problem);
  return {true, std::string(bytes.substr(start)), std::string(fileName), {}};
}

configText unreadableConfigFile(std::string_view fileName, std::string_view reason) {
  return {false, {}, std::string(fileName), "cannot read " + std::string(fileName) + ": " + std::string(reason)};
}

namespace {

// File names are compared as the system compares them, without regard to case.
bool isStockProgram(std::string_view programPath) {
  return equalFold(finalElement(programPath), "tarq-docker-proxy.exe");
}

}  // namespace

configText configFromVariable(std::string_view programPath, const std::optional<std::string>& variable) {
  const std::string fileName = configFileName(programPath);
  if (!variable && !isStockProgram(programPath)) {
    return {false, {}, {}, "no configuration: " + fileName + " does not exist and TARQ_DOCKER_PROXY_CONFIG is not set",
            fileName};
  }
  return {true, variable.value_or(""), {}, {}, fileName};
}

}  // namespace tarq
