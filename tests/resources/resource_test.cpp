// Reads back what windres compiled into tarq-docker-proxy.exe: the version
// block as Explorer's Details tab shows it, the manifest as the loader finds
// it, and the PE subsystem that makes it a console program.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "system/win32.h"
#include <winver.h>

#include "proxy_harness.h"

namespace tarq::resources {
namespace {

std::wstring proxyPath;  // set by main

using e2e::narrow;
using e2e::wide;

// Returns an empty vector when the size query reports 0 or the read fails. VerQueryValueW needs a
// filled block, so the tests assert that it is not empty before querying it.
std::vector<char> versionBlock() {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(proxyPath.c_str(), &ignored);
  std::vector<char> block(size);
  if (size == 0 || !GetFileVersionInfoW(proxyPath.c_str(), 0, size, block.data())) block.clear();
  return block;
}

// Looks up one named string in the block's string table. The table key in the query has to match
// the one compiled into the resource, otherwise the lookup fails and the result is nullopt rather
// than an empty string.
std::optional<std::string> versionString(std::vector<char>& block, std::wstring_view name) {
  const std::wstring query = L"\\StringFileInfo\\040904B0\\" + std::wstring(name);
  wchar_t* text = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(block.data(), query.c_str(), reinterpret_cast<void**>(&text), &length)) return std::nullopt;
  // The length counts characters and can include the terminating null, so "tarq-docker-proxy", 17
  // characters, may arrive as 18. The loop below drops trailing nulls so that the comparison with
  // plain text holds. The view points into block, which must outlive it.
  std::wstring_view value(text, length);
  while (!value.empty() && value.back() == L'\0') value.remove_suffix(1);
  return narrow(value);
}

std::optional<std::string> manifestText() {
  // Mapped for its resources only: no code of the program runs here.
  const HMODULE module =
      LoadLibraryExW(proxyPath.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (module == nullptr) return std::nullopt;
  std::optional<std::string> text;
  if (HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24))) {  // RT_MANIFEST
    if (HGLOBAL loaded = LoadResource(module, found)) {
      const char* bytes = static_cast<const char*>(LockResource(loaded));
      // Resource data has no terminating null, so its size comes from SizeofResource. The bytes
      // belong to the mapping and have to be copied before FreeLibrary.
      if (bytes != nullptr) text = std::string(bytes, SizeofResource(module, found));
    }
  }
  FreeLibrary(module);
  return text;
}

TEST(VersionResource, FixedInfoCarriesTheProjectVersion) {
  std::vector<char> block = versionBlock();
  ASSERT_FALSE(block.empty()) << "no version resource, error " << GetLastError();
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  // The query "\\" selects the fixed part of the block. The pointer it yields lies inside block,
  // so nothing is freed separately.
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  ASSERT_GE(length, sizeof(VS_FIXEDFILEINFO));
  EXPECT_EQ(VS_FFI_SIGNATURE, fixed->dwSignature);
  // MAKELONG takes the low word first, so the major number ends up on top: 2.5.1 would give
  // 0x00020005 here and 0x00010000 in low, whose lower word is the fourth part, 0.
  const DWORD high = MAKELONG(TARQ_VERSION_MINOR, TARQ_VERSION_MAJOR);
  const DWORD low = MAKELONG(0, TARQ_VERSION_PATCH);
  EXPECT_EQ(high, fixed->dwFileVersionMS);
  EXPECT_EQ(low, fixed->dwFileVersionLS);
  EXPECT_EQ(high, fixed->dwProductVersionMS);
  EXPECT_EQ(low, fixed->dwProductVersionLS);
  EXPECT_EQ(static_cast<DWORD>(VFT_APP), fixed->dwFileType);
  EXPECT_EQ(static_cast<DWORD>(VOS_NT_WINDOWS32), fixed->dwFileOS);
  // Only flag bits that the mask marks as valid count.
  EXPECT_EQ(0u, fixed->dwFileFlags & fixed->dwFileFlagsMask) << "no debug, pre-release or patched flag";
}

TEST(VersionResource, StringsNameTheProduct) {
  std::vector<char> block = versionBlock();
  ASSERT_FALSE(block.empty());
  struct Case {
    std::wstring_view name;
    std::string want;
  };
  const Case cases[] = {
      {L"ProductName", "tarq-docker-proxy"},
      {L"FileDescription", "Runs a command-line tool from a Docker image as a Windows command"},
      {L"FileVersion", TARQ_VERSION_TEXT},
      {L"ProductVersion", TARQ_VERSION_TEXT},
      {L"OriginalFilename", "tarq-docker-proxy.exe"},
      {L"InternalName", "tarq-docker-proxy"},
  };
  for (const Case& c : cases) {
    // A missing string comes back as nullopt, which differs from every wanted value, so it fails
    // here.
    EXPECT_EQ(std::optional<std::string>(c.want), versionString(block, c.name)) << narrow(c.name);
  }
}

TEST(Manifest, DeclaresWindows10AsInvokerAndNoCodePage) {
  const std::optional<std::string> manifest = manifestText();
  ASSERT_TRUE(manifest.has_value()) << "no RT_MANIFEST resource 1";
  struct Case {
    std::string_view text;
    bool present;
  };
  const Case cases[] = {
      {"<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>", true},  // Windows 10 and 11
      {"<requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"/>", true},
      {"version=\"" TARQ_VERSION_TEXT ".0\"", true},
      {"activeCodePage", false},  // the program converts to and from UTF-16 itself
      {"requireAdministrator", false},
  };
  for (const Case& c : cases) {
    // One comparison serves both kinds of row: a false row passes only when the text is absent.
    // The match is literal, so attribute order and spacing in the manifest matter.
    EXPECT_EQ(c.present, manifest->find(c.text) != std::string::npos) << c.text;
  }
}

TEST(Executable, IsAConsoleProgram) {
  const HMODULE module = LoadLibraryExW(proxyPath.c_str(), nullptr, LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(nullptr, module);
  // The low bits of a resource-only module handle flag how it was mapped.
  const auto* base = reinterpret_cast<const unsigned char*>(reinterpret_cast<ULONG_PTR>(module) & ~ULONG_PTR{3});
  // Both headers are copied out, the second from the offset that the first holds, so the module
  // can be unloaded before the checks.
  IMAGE_DOS_HEADER dos;
  std::memcpy(&dos, base, sizeof dos);
  IMAGE_NT_HEADERS64 nt;
  std::memcpy(&nt, base + dos.e_lfanew, sizeof nt);
  FreeLibrary(module);
  EXPECT_EQ(IMAGE_NT_SIGNATURE, nt.Signature);
  EXPECT_EQ(IMAGE_SUBSYSTEM_WINDOWS_CUI, nt.OptionalHeader.Subsystem);
}

// The manifest must not keep the loader from starting the program: without
// a configuration it runs and ends with its own failure status, 1.
TEST(Executable, StartsWithItsManifest) {
  // A null value removes the variable. The child gets this process's environment, since
  // CreateProcessW below is given none of its own.
  SetEnvironmentVariableW(L"TARQ_DOCKER_PROXY_CONFIG", nullptr);
  // CreateProcessW may write to its command line, so this has to be a modifiable buffer.
  std::wstring commandLine = L"tarq-docker-proxy.exe";
  // Its error line goes to NUL rather than into this test's output.
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  const HANDLE nul = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_WRITE, &inheritable, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, nul);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdError = nul;
  PROCESS_INFORMATION info{};
  const BOOL started = CreateProcessW(proxyPath.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                      nullptr, &startup, &info);
  // The child holds its own inherited handle, so this copy can go at once.
  CloseHandle(nul);
  ASSERT_TRUE(started) << "error " << GetLastError();
  // Before the process ends, GetExitCodeProcess would report STILL_ACTIVE (259) instead of a final
  // status.
  WaitForSingleObject(info.hProcess, INFINITE);
  DWORD status = 0;
  GetExitCodeProcess(info.hProcess, &status);
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  EXPECT_EQ(1u, status);
}

}  // namespace
}  // namespace tarq::resources

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // InitGoogleTest has already removed its own flags from argc, leaving the program name and the
  // path.
  if (argc != 2) {
    fprintf(stderr, "usage: resource_test <path of tarq-docker-proxy.exe>\n");
    return 2;
  }
  tarq::resources::proxyPath = tarq::e2e::wide(tarq::e2e::windowsPath(argv[1]));
  return RUN_ALL_TESTS();
}
