/*
 * Splits a command line into words and writes words back into one. splitCommandLine and
 * quoteArgument mirror each other, so a change to the quoting rules of one needs the same change
 * in the other. dockerCommandLine only joins the quoted words; whether the result may be started
 * is for its caller to ask through isStartableVector and fitsCommandLineLimit.
 */
#include "command/command_line.h"

#include "text/ascii.h"
#include "text/utf16.h"

namespace tarq {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Only text is lowered, so suffix must be given in lower case.
bool endsWithIgnoringCase(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  text.remove_prefix(text.size() - suffix.size());
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    if (asciiLower(text[i]) != suffix[i]) return false;
  }
  return true;
}

bool isBatchFile(std::string_view program) {
  return endsWithIgnoringCase(program, ".bat") || endsWithIgnoringCase(program, ".cmd");
}

}  // namespace

std::vector<std::string> splitCommandLine(std::string_view commandLine) {
  std::vector<std::string> arguments;
  std::string current;
  bool inArgument = false;  // an empty "" still makes an argument
  bool quoted = false;
  std::size_t backslashes = 0;
  // A run of backslashes is held back until the next character shows what it means.
  for (std::size_t i = 0; i < commandLine.size(); ++i) {
    const char c = commandLine[i];
    if (c == '\\') {
      ++backslashes;
      inArgument = true;
      continue;
    }
    if (c == '"') {
      // Three backslashes and a quote give one backslash and a literal quote; four give two
      // backslashes, and the quote opens or closes a part.
      current.append(backslashes / 2, '\\');
      if (backslashes % 2 == 1) {
        current.push_back('"');
      } else if (quoted && i + 1 < commandLine.size() && commandLine[i + 1] == '"') {
        // Two quotes inside a quoted part: one literal quote, and the part ends.
        current.push_back('"');
        ++i;
        quoted = false;
      } else {
        quoted = !quoted;
      }
      backslashes = 0;
      inArgument = true;
      continue;
    }
    current.append(backslashes, '\\');
    backslashes = 0;
    if (isBlank(c) && !quoted) {
      if (inArgument) arguments.push_back(std::move(current));
      // A moved-from string has no specified content, so it is emptied before the next word.
      current.clear();
      inArgument = false;
      continue;
    }
    current.push_back(c);
    inArgument = true;
  }
  current.append(backslashes, '\\');
  if (inArgument) arguments.push_back(std::move(current));
  return arguments;
}

std::vector<std::string> toolArguments(std::string_view commandLine) {
  std::vector<std::string> arguments = splitCommandLine(commandLine);
  // Erasing from an empty vector would be undefined.
  if (!arguments.empty()) arguments.erase(arguments.begin());
  return arguments;
}

std::string quoteArgument(std::string_view word) {
  // Without the quotes an empty word would vanish between the blanks.
  if (word.empty()) return "\"\"";
  const bool hasBlank = word.find_first_of(" \t") != std::string_view::npos;
  const bool hasSpecial = word.find_first_of("\"\\") != std::string_view::npos;
  if (!hasBlank && !hasSpecial) return std::string(word);
  std::string out;
  out.reserve(word.size() + 2);
  if (hasBlank) out.push_back('"');
  // The loop writes each backslash as it comes, so a quote after n of them needs only n + 1 more
  // to make 2n + 1.
  std::size_t backslashes = 0;
  for (char c : word) {
    if (c == '\\') {
      ++backslashes;
    } else if (c == '"') {
      // The backslashes before a quote are doubled, then the quote escaped.
      out.append(backslashes + 1, '\\');
      backslashes = 0;
    } else {
      backslashes = 0;
    }
    out.push_back(c);
  }
  if (hasBlank) {
    out.append(backslashes, '\\');
    out.push_back('"');
  }
  return out;
}

bool isStartableVector(std::string_view program, const std::vector<std::string>& vector) {
  const bool batch = isBatchFile(program);
  for (const std::string& word : vector) {
    if (word.find('\0') != std::string::npos) return false;
    if (!batch) continue;
    if (word.find_first_of("\"%!\r\n") != std::string::npos) return false;
    // A word with a blank is written between quotes, where cmd.exe takes
    // its operators literally.
    const bool quoted = word.find_first_of(" \t") != std::string::npos;
    // So a&b is refused but "a & b" passes. The blanks tested must stay those for which
    // quoteArgument adds quotes.
    if (!quoted && word.find_first_of("^&|<>()") != std::string::npos) return false;
  }
  return true;
}

bool fitsCommandLineLimit(std::string_view commandLine) {
  // Strictly less leaves room for the NUL: 32766 units fit, 32767 do not.
  return utf8ToUtf16(commandLine).size() < commandLineLimit;
}

std::string dockerCommandLine(const std::vector<std::string>& vector) {
  std::string line(dockerProgramName);
  for (const std::string& word : vector) {
    line.push_back(' ');
    line.append(quoteArgument(word));
  }
  return line;
}

}  // namespace tarq
