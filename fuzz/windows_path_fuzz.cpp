// Fuzzes the Windows path rules. The input is a host folder, a line feed and
// a path. Cleaning is idempotent, and a path that the relative path
// operation finds inside the host is named again by the host joined with
// that relative path, as output translation rebuilds it.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "path_operations.h"
#include "paths/windows_path.h"
#include "text/case_fold.h"

namespace tarq {
namespace {

void checkCleaningIsIdempotent(std::string_view path) {
  const std::string once = cleanPath(path);
  const std::string twice = cleanPath(once);
  requireThat(once == twice, "cleaning is idempotent", once, twice);
}

// Two cleaned paths name the same place when their volume names, their
// roots and their elements agree without regard to case. "." elements are
// left out: cleaning writes ".\ab:c" for ./ab:c but ab:c for ab:c, to keep
// a changed path from reading as a drive.
bool sameCleanedPlace(std::string_view a, std::string_view b) {
  const std::size_t volumeA = volumeNameLength(a), volumeB = volumeNameLength(b);
  if (!equalFold(a.substr(0, volumeA), b.substr(0, volumeB))) return false;
  a.remove_prefix(volumeA);
  b.remove_prefix(volumeB);
  // A share or device stands for its root folder, as in relativePath.
  if (a.empty() && volumeA > 2) a = "\\";
  if (b.empty() && volumeB > 2) b = "\\";
  if (a.starts_with('\\') != b.starts_with('\\')) return false;
  const auto nextElement = [](std::string_view& rest) {
    for (;;) {
      while (rest.starts_with('\\')) rest.remove_prefix(1);
      const std::string_view element = rest.substr(0, rest.find('\\'));
      rest.remove_prefix(element.size());
      if (element != ".") return element;
    }
  };
  for (;;) {
    const std::string_view x = nextElement(a), y = nextElement(b);
    if (!equalFold(x, y)) return false;
    if (x.empty()) return true;
  }
}

bool leadsOut(std::string_view relative) { return relative == ".." || relative.starts_with("..\\"); }

// Mapping hosts are cleaned (the root) or come out of parentFolder, which
// cleans as well.
void checkInsideMapsBack(std::string_view hostAsWritten, std::string_view path) {
  const std::string host = cleanPath(hostAsWritten);
  const relativePathResult relative = relativePathOf(host, path);
  if (!relative.ok || leadsOut(relative.path)) return;
  // As output translation joins them: host, a backslash, the relative path.
  // A host that is a lone backslash takes no second one, which would begin
  // a share name.
  std::string joined = host;
  if (relative.path != ".") {
    if (host != "\\") joined.push_back('\\');
    joined.append(relative.path);
  }
  const std::string rebuilt = cleanPath(joined);
  const std::string cleaned = cleanPath(path);
  requireThat(sameCleanedPlace(rebuilt, cleaned), "a path inside the host maps back to itself", cleaned, rebuilt);
}

}  // namespace
}  // namespace tarq

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarq;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t lineEnd = input.find('\n');
  const std::string_view host = input.substr(0, lineEnd);
  const std::string_view path = lineEnd == std::string_view::npos ? std::string_view{} : input.substr(lineEnd + 1);
  checkCleaningIsIdempotent(host);
  checkCleaningIsIdempotent(path);
  checkInsideMapsBack(host, path);
  // The other operations only have to end without a fault.
  (void)parentFolder(path);
  (void)finalElement(path);
  (void)isAbsolutePath(path);
  return 0;
}
