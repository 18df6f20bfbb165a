#pragma once
// The values of docker.exe's environment options, hidden in a trace: a
// configuration may pass a token or a password with -e, and a trace file
// may be read by others or kept with a CI log.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tarq {

inline constexpr std::string_view maskedValue = "***";

// The vector of "docker.exe run" with the value of every environment option
// before the image replaced by maskedValue: "-e NAME=VALUE",
// "--env NAME=VALUE" and "--env=NAME=VALUE" become NAME=***, as do the
// other forms docker.exe reads ("-eNAME=VALUE", "-e=NAME=VALUE", and "-e"
// after other one-letter switches, as in "-ie"). "-e NAME" alone, which
// takes the value from the environment, stays. Elements from image on are
// the image and the tool's arguments: they are not docker.exe's options and
// stay as they are.
std::vector<std::string> maskEnvironmentValues(std::vector<std::string> vector, std::size_t image);

}  // namespace tarq
