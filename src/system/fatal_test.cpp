/*
 * Compares whole lines from fatalLine, so one table covers both the filling of the format and the
 * prefix and line feed around it.
 */
#include "system/fatal.h"

#include <gtest/gtest.h>

namespace tarq {
namespace {

TEST(FatalLine, PrefixFormatAndLineFeed) {
  struct Case {
    std::string_view format, argument, want;
  };
  // An empty argument still leaves the blank after the colon, and the two bytes of a UTF-8 letter
  // pass through unchanged. The argument that itself holds "%v" would come out altered if the text
  // were searched again after the insertion.
  const Case cases[] = {
      {"invalid TARQ_DOCKER_PROXY_CONFIG: %v", "unexpected end of JSON input",
       "tarq-docker-proxy: invalid TARQ_DOCKER_PROXY_CONFIG: unexpected end of JSON input\n"},
      {"TARQ_DOCKER_PROXY_CONFIG must specify image and root", "",
       "tarq-docker-proxy: TARQ_DOCKER_PROXY_CONFIG must specify image and root\n"},
      // The argument is never read as a format.
      {"invalid TARQ_DOCKER_PROXY_CONFIG: %v", "invalid character '%' looking for %v %s %d %%",
       "tarq-docker-proxy: invalid TARQ_DOCKER_PROXY_CONFIG: invalid character '%' looking for %v %s %d %%\n"},
      {"failed to run docker.exe: %v", "exec: \"docker.exe\": executable file not found in %PATH%",
       "tarq-docker-proxy: failed to run docker.exe: exec: \"docker.exe\": executable file not found in %PATH%\n"},
      {"failed to run docker.exe: %v", "fork/exec C:\\Docker\\docker.exe: invalid argument",
       "tarq-docker-proxy: failed to run docker.exe: fork/exec C:\\Docker\\docker.exe: invalid argument\n"},
      {"failed to run docker.exe: %v", "", "tarq-docker-proxy: failed to run docker.exe: \n"},
      {"failed to run docker.exe: %v", "\xC3\xA9", "tarq-docker-proxy: failed to run docker.exe: \xC3\xA9\n"},
  };
  // Several rows share a format, so the compared texts tell which of them failed.
  for (const Case& c : cases) EXPECT_EQ(c.want, fatalLine(c.format, c.argument)) << c.format;
}

}  // namespace
}  // namespace tarq
