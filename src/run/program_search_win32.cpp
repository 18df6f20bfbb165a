/*
 * Looks for docker.exe in the current folder and then along the search path, and accepts a match
 * only by an absolute path. A relative match is held back rather than returned: it can only lead
 * to a refusal, or to an absolute match that proves to be the same file. File identity, not path
 * text, decides that.
 */
#include "run/program_search.h"
#include "system/owned_handle_win32.h"
#include "system/system.h"
#include "system/win32.h"
#include "text/utf16.h"

namespace tarq {
namespace {

struct fileIdentity {
  DWORD volume = 0;
  DWORD indexHigh = 0;
  DWORD indexLow = 0;
};

ownedHandle openForInformation(const std::string& path, DWORD flags) {
  const std::u16string widePath = utf8ToUtf16(path);
  // Access 0 asks for information only, so the file need not be readable;
  // FILE_FLAG_BACKUP_SEMANTICS is what lets a folder be opened too.
  return ownedHandle(CreateFileW(reinterpret_cast<const wchar_t*>(widePath.c_str()), 0,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr));
}

// The file's information through an open handle; links are followed unless
// the flags say otherwise.
bool fileInformation(const std::string& path, DWORD flags, BY_HANDLE_FILE_INFORMATION& info) {
  const ownedHandle handle = openForInformation(path, flags);
  return handle && GetFileInformationByHandle(handle.get(), &info) != 0;
}

// An existing entry that is not a folder, links followed.
bool isExistingFile(const std::string& path) {
  const std::u16string widePath = utf8ToUtf16(path);
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(reinterpret_cast<const wchar_t*>(widePath.c_str()), GetFileExInfoStandard, &data)) {
    return false;
  }
  DWORD attributes = data.dwFileAttributes;
  // The attributes read so far are the link's own, so the target is opened for its attributes; a
  // link whose target is gone fails here and is no match.
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!fileInformation(path, 0, info)) return false;
    attributes = info.dwFileAttributes;
  }
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::optional<fileIdentity> identityOf(const std::string& path) {
  BY_HANDLE_FILE_INFORMATION info;
  // Opens a link itself, not its target, so a link and the file it points to have different
  // identities.
  if (!fileInformation(path, FILE_FLAG_OPEN_REPARSE_POINT, info)) return std::nullopt;
  return fileIdentity{info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
}

bool isSameFile(const std::string& a, const std::string& b) {
  const std::optional<fileIdentity> first = identityOf(a);
  const std::optional<fileIdentity> second = identityOf(b);
  // If either file cannot be opened, the two count as different, which makes searchDocker refuse.
  return first && second && first->volume == second->volume && first->indexHigh == second->indexHigh &&
         first->indexLow == second->indexLow;
}

std::optional<std::string> matchOf(std::string_view base, const std::vector<std::string>& extensions) {
  for (std::string& candidate : candidatePaths(base, extensions)) {
    if (isExistingFile(candidate)) return std::move(candidate);
  }
  return std::nullopt;
}

programSearchResult found(std::string path) { return {true, std::move(path), {}}; }

programSearchResult failed(std::string_view error) { return {false, {}, std::string(error)}; }

}  // namespace

programSearchResult searchDocker() {
  const std::vector<std::string> extensions = extensionList(environmentVariable("PATHEXT"));
  std::optional<std::string> held;
  if (!environmentVariable("NoDefaultCurrentDirectoryInExePath")) held = matchOf("docker.exe", extensions);
  for (const std::string& entry : searchPathEntries(environmentVariable("path").value_or(""))) {
    std::optional<std::string> match = matchOf(searchBasePath(entry, "docker.exe"), extensions);
    if (!match) continue;
    // Checked before the absolute test: with docker.exe in the current folder and another in
    // C:\Docker, the search ends in a refusal, not with the second one.
    if (held && !isSameFile(*held, *match)) return failed(relativeRefusalError);
    if (isAbsoluteMatch(*match)) return found(std::move(*match));
    // Only the first relative match is kept; later ones have just been found to be the same file.
    if (!held) held = std::move(match);
  }
  return failed(held ? relativeRefusalError : notFoundError);
}

}  // namespace tarq
