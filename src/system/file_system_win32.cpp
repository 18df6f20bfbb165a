#include "system/file_system.h"

#include "system/win32.h"
#include "text/utf16.h"

namespace tarq {
namespace {

bool exists(std::string_view path) {
  const std::u16string wide = utf8ToUtf16(extendedLengthPath(path));
  const DWORD attributes = GetFileAttributesW(reinterpret_cast<const wchar_t*>(wide.c_str()));
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  return !path.ends_with('\\') || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

// The size is asked first; another thread could change the folder in
// between, so the call is repeated until the text fits.
std::optional<std::string> currentFolder() {
  std::u16string folder(MAX_PATH, u'\0');
  for (;;) {
    const DWORD length = GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), reinterpret_cast<wchar_t*>(folder.data()));
    if (length == 0) return std::nullopt;
    if (length < folder.size()) {
      folder.resize(length);
      return utf16ToUtf8(folder);
    }
    folder.resize(length);  // length counts the terminating NUL here
  }
}

std::set<std::string, std::less<>> existingPaths(const std::vector<std::string>& paths) {
  std::set<std::string, std::less<>> found;
  for (const std::string& path : std::set<std::string, std::less<>>(paths.begin(), paths.end())) {
    if (exists(path)) found.insert(path);  // each path asked once: folders repeat
  }
  return found;
}

}  // namespace tarq
