#pragma once
// The running program's own file, and reading a small file beside it: the
// only files the proxy reads. Implemented in program_file_win32.cpp; the
// path form is a pure rule, in program_file.cpp.
#include <cstddef>
#include <string>
#include <string_view>

namespace tarq {

struct programPathResult {
  bool ok = false;
  std::string path;   // full, in the form the system reports it
  std::string error;  // the system's message
};

// The path of the running program's file as the system reports it, long
// paths included: for a hard link, the name it was started by. Not the
// command line's first word, which the caller chooses.
programPathResult programPath();

enum class fileLookup { absent, read, failed };

struct fileContents {
  fileLookup outcome = fileLookup::absent;
  std::string bytes;  // with read: the file's first bytes, at most maxBytes + 1
  std::string error;  // with failed: why, on one line
};

// Reads the file at path (a full path) when anything by that name exists.
// Nothing there gives absent. Something there that cannot be read as a file
// gives failed: a folder, a file without permission or locked by another
// program. Others may keep the file open, for writing too, meanwhile. At
// most maxBytes + 1 bytes are read, so that the caller can tell a file over
// its limit without reading it whole.
fileContents readFileIfPresent(std::string_view path, std::size_t maxBytes);

}  // namespace tarq
