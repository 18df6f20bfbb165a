#pragma once
// What the options of a "docker run" vector ask of docker.exe itself: whether
// it attaches standard input (-i), gives the container a terminal (-t) and
// passes the signals it receives on to the container (--sig-proxy). Read as
// docker.exe reads them (spf13/pflag): only the options before the image
// count, "-it" is "-i -t", "--tty=false" and "-t=0" turn one off again, and
// an option that takes a value takes the next argument unless it carries
// one ("-e X", "-eX", "--env=X").
#include <string>
#include <vector>

namespace tarq::bridge {

struct runOptions {
  bool run = false;  // the vector runs a container: "run" or "container run"
  bool interactive = false;
  bool terminal = false;
  bool signalProxy = true;
};

runOptions readRunOptions(const std::vector<std::string>& vector);

}  // namespace tarq::bridge
