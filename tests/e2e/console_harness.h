#pragma once
// The proxy on a real console: its standard output on a screen buffer whose
// cells are read back, and console control events sent to every process on
// the console. Under Wine a console with cells needs a terminal, so ctest
// runs these programs inside script(1).
#include <string>

#include "proxy_harness.h"

namespace tarq::e2e {

// Empty when the program has a console, attaching a new one if it had none;
// otherwise why it has none, for the test to report as a skip.
std::string consoleProblem();

// The program keeps running on Ctrl+C and Ctrl+Break, which it sends to
// itself too. A handler routine, not the inherited "ignore" flag, so that
// the programs it starts still get the events as they would anywhere.
void keepRunningOnInterrupt();

// Sends the event (CTRL_C_EVENT, CTRL_BREAK_EVENT) to the processes on the
// console, as a key press would. (Wine sends it to the caller's process
// group only, which holds the proxy and docker.exe all the same.)
bool sendConsoleEvent(DWORD event);

struct consoleRun {
  std::string problem;  // not empty: no screen buffer could be had, and nothing ran
  proxyResult result;   // the status and the stream that is not on the screen
  std::string shown;    // the screen's rows, as below
  int columns = 0;      // the size of the screen's window
  int lines = 0;
};

enum class consoleStream { output, error, both };

// The console's input, for a run whose standard input is the console.
HANDLE consoleInput();

// Runs the proxy with standard output, standard error or both on a fresh
// screen buffer of the console. shown holds its rows from the top to the
// cursor's, in UTF-8, each without trailing blanks and followed by a line
// feed but the cursor's own; keep lines narrower than the screen.
consoleRun runProxyOnConsole(proxyRun run, consoleStream stream = consoleStream::output);

}  // namespace tarq::e2e
