#pragma once
// What every end-to-end program shares: running the real proxy with chosen
// standard streams, environment and command line, a fresh set of folders per
// test, and reading back what the stand-in docker.exe recorded.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "record_format.h"
#include "system/win32.h"

namespace tarq::e2e {

// Set by each program's main from its arguments: the proxy every run
// starts, and the stand-in docker.exe that copyStandIn copies.
extern std::string proxyPath;
extern std::string standInPath;

std::wstring wide(std::string_view text);
std::string narrow(std::wstring_view text);

// ctest hands over host paths; Wine shows the host's root as drive Z:.
std::string windowsPath(std::string path);

std::string readAll(HANDLE handle);
std::optional<std::string> readFile(const std::string& path);
void writeFile(const std::string& path, std::string_view data);
void makeFolder(const std::string& path);
void copyStandIn(const std::string& to);
void removeTree(const std::string& path);

// Makes a folder that no other test uses, of this run or any earlier one,
// in the temp folder (or in folder), and returns its path: prefix, then the
// process id and a counter. A name already taken, as by a folder that an
// earlier process of the same id left behind, is passed over.
std::string makeFreshFolder(std::string_view prefix, std::string folder = {});

// A JSON string literal holding text; control bytes as \u escapes.
std::string jsonString(std::string_view text);
std::string configJson(std::string_view image, std::string_view root, const std::vector<std::string>& extraArgs = {});

// Writes one argument for a command line so that the Windows splitting
// rules give it back unchanged. Written here, apart from the proxy's own
// quoting, so that a fault there cannot hide itself.
std::string quoteForCommandLine(std::string_view argument);
std::string commandLineOf(const std::vector<std::string>& arguments);

struct proxyRun {
  std::vector<std::string> environment;  // entries "NAME=value", in order
  std::string currentFolder;
  std::string arguments;  // the command line after the program name
  std::string input;
  bool closeOutput = false;  // the caller stops reading standard output at once
  bool closeError = false;   // and standard error
  bool digestOutput = false;  // keep only the size and digest of standard output
  std::vector<std::u16string> rawEnvironment = {};  // further entries, as UTF-16 exactly
  // Made (empty) while the proxy runs, as soon as standard output holds
  // goWhen (standard error goWhenError), or once the file goAfterFile
  // exists: the stand-in's TARQ_STANDIN_GO and TARQ_STANDIN_WAITING.
  std::string goFile = {};
  std::string goWhen = {};
  std::string goAfterFile = {};
  HANDLE standardInput = nullptr;   // when set (a console, say), the proxy reads there, and input is not given
  HANDLE standardOutput = nullptr;  // when set (a console, say), the proxy writes there, and output stays empty
  std::string goWhenError = {};
  HANDLE standardError = nullptr;   // likewise for standard error, and error stays empty
  std::string program = {};         // when set, started in the proxy's place: the stand-in itself, say
  std::string programName = {};     // the command line's first word, when not tarq-docker-proxy.exe
  // Started as a caller without a shell starts a command: no application
  // name, so the system finds programName by its own search, which uses this
  // program's PATH.
  bool searchedFor = false;
};

struct proxyResult {
  std::uint32_t status = 0xFFFFFFFF;
  std::string output;
  std::string error;
  DWORD inputLeft = 0;  // bytes of standard input that nobody read
  outputDigest outputSeen;  // with digestOutput
  std::uint64_t peakWorkingSet = 0;  // of the proxy process, in bytes
  std::uint64_t peakPagefile = 0;
  std::size_t outputBeforeGo = 0;  // bytes of standard output read when goAfterFile appeared
};

// Runs the proxy (or run.program) to its end. A run still going after two
// minutes is terminated and fails the test with its command line; should its
// output then still not end, the whole program ends with that message.
proxyResult runProxy(const proxyRun& run);

inline constexpr std::string_view fatalPrefix = "tarq-docker-proxy: ";
inline constexpr std::string_view notFoundLine =
    "tarq-docker-proxy: failed to run docker.exe: exec: \"docker.exe\": executable file not found in %PATH%\n";
inline constexpr std::string_view refusalLine =
    "tarq-docker-proxy: failed to run docker.exe: exec: \"docker.exe\": cannot run executable found relative to "
    "current directory\n";

// The vector that every run starts with, program name first, for a root.
std::vector<std::string> dockerHead(std::string_view root);

// One test's folders: work (the proxy's current folder) and Docker (on the
// search path, holding the stand-in), under a fresh folder in the temp folder.
class ProxyTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The environment of a typical run; tests add or replace entries.
  std::vector<std::string> environment(std::string_view config, std::string_view path) const;

  // The stand-in in Docker, the configuration example/tool:1 on C:\proj.
  proxyRun typicalRun(std::string arguments = {}) const;

  // What the stand-in recorded, or nothing when it never ran.
  std::optional<dockerRecord> record() const;

  // A file in the test folder holding bytes, for the stand-in to replay.
  std::string script(std::string_view name, std::string_view bytes) const;

  std::string root, work, docker, recordPath;
};

}  // namespace tarq::e2e
