#include "system/program_file.h"

#include <algorithm>

#include "system/file_system.h"
#include "system/system.h"
#include "system/win32.h"
#include "text/utf16.h"

namespace tarq {
namespace {

const wchar_t* wide(const std::u16string& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }

fileContents readFailure(std::string error) { return {fileLookup::failed, {}, std::move(error)}; }

// Reads up to limit bytes, in pieces, so that memory grows only with what
// the file holds.
fileContents readUpTo(HANDLE file, std::size_t limit) {
  constexpr std::size_t pieceSize = 1 << 16;
  fileContents contents{fileLookup::read, {}, {}};
  std::string& bytes = contents.bytes;
  while (bytes.size() < limit) {
    const std::size_t have = bytes.size();
    bytes.resize(have + std::min(pieceSize, limit - have));
    DWORD got = 0;
    if (!ReadFile(file, bytes.data() + have, static_cast<DWORD>(bytes.size() - have), &got, nullptr)) {
      return readFailure(systemMessage(GetLastError()));
    }
    bytes.resize(have + got);
    if (got == 0) break;
  }
  return contents;
}

}  // namespace

programPathResult programPath() {
  // A path may be up to 32,767 characters long; the buffer grows until the
  // whole of it fits, which the system shows by leaving room for the NUL.
  for (std::u16string buffer(MAX_PATH, u'\0'); buffer.size() <= 0x10000; buffer.resize(buffer.size() * 2)) {
    const DWORD length =
        GetModuleFileNameW(nullptr, reinterpret_cast<wchar_t*>(buffer.data()), static_cast<DWORD>(buffer.size()));
    if (length == 0) return {false, {}, systemMessage(GetLastError())};
    if (length < buffer.size()) return {true, utf16ToUtf8(std::u16string_view(buffer.data(), length)), {}};
  }
  return {false, {}, systemMessage(ERROR_INSUFFICIENT_BUFFER)};
}

// The attributes come first: they tell "nothing there" from "something that
// is no file" in one call, without following a link, so that a folder or a
// dangling link is an error rather than a reason to look elsewhere.
fileContents readFileIfPresent(std::string_view path, std::size_t maxBytes) {
  const std::u16string name = utf8ToUtf16(extendedLengthPath(path));
  const DWORD attributes = GetFileAttributesW(wide(name));
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return {};
    return readFailure(systemMessage(code));
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return readFailure("is a folder, not a file");
  // Editors may hold the file open, even for writing, while it is read.
  const HANDLE file = CreateFileW(wide(name), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) return readFailure(systemMessage(GetLastError()));
  fileContents contents =
      GetFileType(file) == FILE_TYPE_DISK ? readUpTo(file, maxBytes + 1) : readFailure("is not a file");
  CloseHandle(file);
  return contents;
}

}  // namespace tarq
