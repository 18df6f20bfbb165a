// The entry point of the end-to-end programs that run the proxy against the
// stand-in docker.exe: both come in as host paths from ctest.
#include <cstdio>

#include "proxy_harness.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <tarq-docker-proxy.exe> <stand-in docker.exe>\n", argc > 0 ? argv[0] : "test");
    return 2;
  }
  tarq::e2e::proxyPath = tarq::e2e::windowsPath(argv[1]);
  tarq::e2e::standInPath = tarq::e2e::windowsPath(argv[2]);
  return RUN_ALL_TESTS();
}
