/*
 * Pins the wording of the trace by comparing whole texts with ones written out by hand. Each test
 * builds its inputs as plain values, so none needs a clock, a trace file or a docker.exe. One
 * check compares with dockerCommandLine itself instead, which ties the traced command line to that
 * function's quoting.
 */
#include "trace/trace_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command/command_line.h"

namespace tarq {
namespace {

TEST(TraceText, LineFormat) {
  struct Case {
    timeOfDay time;
    std::string_view event, want;
  };
  // The times cover zero padding (9:5:3 and 7 ms give 09:05:03.007) and the last millisecond of a
  // day. The literal with \x9C is split in two because the b of "bung" is a hex digit and would be
  // read as part of the escape.
  const Case cases[] = {
      {{12, 4, 9, 517}, "docker.exe found: C:\\D\\docker.exe",
       "12:04:09.517 tarq-docker-proxy: docker.exe found: C:\\D\\docker.exe\n"},
      {{0, 0, 0, 0}, "x", "00:00:00.000 tarq-docker-proxy: x\n"},
      {{23, 59, 59, 999}, "%v %s %d", "23:59:59.999 tarq-docker-proxy: %v %s %d\n"},  // never a format
      {{9, 5, 3, 7}, "C:\\\xC3\x9C" "bung", "09:05:03.007 tarq-docker-proxy: C:\\\xC3\x9C" "bung\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.want, traceLine(c.time, c.event)) << c.event;
}

TEST(TraceText, ConfigurationSource) {
  configText file{true, "{}", "C:\\Tools\\lint.exe.json", {}};
  EXPECT_EQ("configuration: the file C:\\Tools\\lint.exe.json", configSourceEvent(file));
  // With fileName empty the event names the variable and takes the path from lookedFor; the same
  // "{}" in both values shows that the content plays no part.
  configText variable{true, "{}", {}, {}, "C:\\Tools\\tarq-docker-proxy.exe.json"};
  EXPECT_EQ("configuration: TARQ_DOCKER_PROXY_CONFIG, as there is no file C:\\Tools\\tarq-docker-proxy.exe.json",
            configSourceEvent(variable));
}

TEST(TraceText, WorkingFolderAndWhy) {
  struct Case {
    std::string container;
    // Two different flags: follow becomes rules.fromCurrentFolder, the setting, while fromCurrent
    // becomes folder.current, the outcome. The first case gives a current folder with the setting
    // off, and the text must not mention it.
    bool fromCurrent, follow;
    std::string current, want;
  };
  const Case cases[] = {
      {"/workspace", false, false, "C:\\docs\\src", "working folder: /workspace, the root"},
      {"/workspace/src", true, true, "C:\\docs\\src",
       "working folder: /workspace/src, the current folder C:\\docs\\src (workingFolder \"current\")"},
      {"/workspace", false, true, "C:\\Users\\ana",
       "working folder: /workspace, the root, as the current folder C:\\Users\\ana lies outside it (workingFolder "
       "\"current\")"},
      {"/workspace", false, true, "",
       "working folder: /workspace, the root, as the current folder is unknown (workingFolder \"current\")"},
  };
  for (const Case& c : cases) {
    argumentRules rules;
    rules.fromCurrentFolder = c.follow;
    rules.currentFolder = c.current;
    EXPECT_EQ(c.want, workingFolderEvent({c.container, c.fromCurrent}, rules)) << c.want;
  }
}

// The line is the run's own command line, word for word, except for the
// masked values; a word after the image that looks like an environment
// option is the tool's and stays.
TEST(TraceText, CommandLineIsTheRunsMasked) {
  // The image is element 10 of 14, so the -e at 7 has its value masked and the one at 11 keeps it.
  // --env=HOME carries no value and stays whole. The last element checks quoting: inner quotes get
  // a backslash, and the final backslash is doubled before the closing quote.
  const std::vector<std::string> vector = {
      "run", "--rm", "-i", "--mount", "type=bind,source=C:\\My Files,target=/workspace", "-w", "/workspace",
      "-e", "TOKEN=two words", "--env=HOME", "example/tool:1", "-e", "X=tool's", "a \"quoted\" b\\"};
  EXPECT_EQ("command line: docker.exe run --rm -i --mount \"type=bind,source=C:\\My Files,target=/workspace\" -w "
            "/workspace -e TOKEN=*** --env=HOME example/tool:1 -e X=tool's \"a \\\"quoted\\\" b\\\\\"",
            commandLineEvent(vector, 3));
  // Without anything to mask, exactly dockerCommandLine.
  const std::vector<std::string> plain = {"run", "--rm", "-i", "-w", "/workspace", "img", "C:\\a b\\"};
  EXPECT_EQ("command line: " + dockerCommandLine(plain), commandLineEvent(plain, 1));
  // An empty vector has no image to count back to; the index falls to 0 and only the program name
  // is left.
  EXPECT_EQ("command line: docker.exe", commandLineEvent({}, 0));
}

TEST(TraceText, End) {
  struct Case {
    runSummary run;
    std::string want;
  };
  // The values sit where a narrower or signed format would show: 3000000000 is beyond a signed
  // 32-bit integer, and the last output count is the largest 64-bit one. 61005 ms must give
  // 61.005, keeping the zeros of the remainder 5.
  const Case cases[] = {
      {{0, 412, 27, true, std::nullopt},
       "end: exit status 0 (0x00000000), wall time 0.412 s; standard output: 27 bytes, one JSON document, held and "
       "translated; standard error: written by docker.exe directly"},
      {{3000000000u, 61005, 0, false, 12},
       "end: exit status 3000000000 (0xB2D05E00), wall time 61.005 s; standard output: 0 bytes, streamed; standard "
       "error: 12 bytes, relayed"},
      {{0xFFFFFFFFu, 7, 18446744073709551615u, false, std::nullopt},
       "end: exit status 4294967295 (0xFFFFFFFF), wall time 0.007 s; standard output: 18446744073709551615 bytes, "
       "streamed; standard error: written by docker.exe directly"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.want, endEvent(c.run));
}

TEST(TraceText, Failure) {
  // The argument takes the place of %v, and its own percent signs in %PATH% come through as they
  // are.
  EXPECT_EQ("exit status 1: failed to run docker.exe: exec: \"docker.exe\": executable file not found in %PATH%",
            fatalEvent("failed to run docker.exe: %v", "exec: \"docker.exe\": executable file not found in %PATH%"));
  // Without a %v in the format, the empty argument adds nothing to the text.
  EXPECT_EQ("exit status 1: TARQ_DOCKER_PROXY_CONFIG must specify image and root",
            fatalEvent("TARQ_DOCKER_PROXY_CONFIG must specify image and root", ""));
}

}  // namespace
}  // namespace tarq
