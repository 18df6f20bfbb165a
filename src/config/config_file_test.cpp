#include "config/config_file.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "config/config.h"
#include "system/fatal.h"

namespace tarq {
namespace {

constexpr std::string_view fileName = "C:\\Tools\\bin\\lint.exe.json";

// What a run makes of a file's bytes: the settings, or its fatal line.
struct outcome {
  bool ok = false;
  config settings;
  std::string line;
};

outcome fromFile(std::string_view name, std::string_view bytes) {
  const configText text = decodeConfigFile(name, bytes);
  if (!text.ok) return {false, {}, fatalLine("%v", text.message)};
  EXPECT_EQ(name, text.fileName);
  const configResult loaded = loadConfig(text.text, text.fileName);
  if (!loaded.ok) return {false, {}, fatalLine(loaded.format, loaded.argument)};
  return {true, loaded.settings, {}};
}

// The bytes of UTF-16 little-endian text, each unit low byte first.
std::string littleEndian(std::u16string_view units) {
  std::string bytes;
  for (char16_t unit : units) {
    bytes.push_back(static_cast<char>(unit & 0xFF));
    bytes.push_back(static_cast<char>(unit >> 8));
  }
  return bytes;
}

std::string bigEndian(std::u16string_view units) {
  std::string bytes;
  for (char16_t unit : units) {
    bytes.push_back(static_cast<char>(unit >> 8));
    bytes.push_back(static_cast<char>(unit & 0xFF));
  }
  return bytes;
}

const std::string utf8Bom = "\xEF\xBB\xBF";
const std::string utf16Bom = "\xFF\xFE";
const std::string json = R"({"image":"example/lint:2","root":"C:\\src"})";
const std::u16string json16 = uR"({"image":"example/lint:2","root":"C:\\src"})";

// A configuration of exactly size bytes: the object, then blanks.
std::string paddedTo(std::size_t size) { return json + std::string(size - json.size(), ' '); }

TEST(ConfigFile, ReadsWhatEditorsWriteAndRefusesTheRest) {
  const std::string invalid = "tarq-docker-proxy: invalid C:\\Tools\\bin\\lint.exe.json: ";
  const std::string saveAsUtf8 = "; save the file as UTF-8\n";
  struct Case {
    std::string label, bytes;
    std::string wantRoot;  // empty: refused with wantLine
    std::string wantLine = {};
  };
  const Case cases[] = {
      {"UTF-8", json, "C:\\src"},
      {"UTF-8 with a byte order mark (Notepad)", utf8Bom + json, "C:\\src"},
      {"UTF-8, non-ASCII root", utf8Bom + R"({"image":"i","root":"C:\\Daten\\\u00dcbung"})" + "\r\n",
       "C:\\Daten\\\xC3\x9C"
       "bung"},
      // Windows PowerShell 5: a byte order mark, CRLF at the end; a character
      // outside the BMP comes as a surrogate pair.
      {"UTF-16 LE, non-ASCII root",
       utf16Bom + littleEndian(u"{\"image\":\"i\",\"root\":\"C:\\\\\u00dcbung\\\\\u65e5\u672c\\\\\U0001F600\"}\r\n"),
       "C:\\\xC3\x9C"
       "bung\\\xE6\x97\xA5\xE6\x9C\xAC\\\xF0\x9F\x98\x80"},
      {"UTF-16 LE, escapes read as in the variable", utf16Bom + littleEndian(uR"({"image":"i","root":"C:\\\u00e9"})"),
       "C:\\\xC3\xA9"},
      {"exactly 1 MiB", paddedTo(configFileLimit), "C:\\src"},
      // Refused, whatever the text would say.
      {"over 1 MiB", paddedTo(configFileLimit + 1), "", invalid + "the file is larger than 1 MiB (1048576 bytes)\n"},
      {"UTF-16 BE", "\xFE\xFF" + bigEndian(json16), "", invalid + "UTF-16 big-endian text is not read" + saveAsUtf8},
      {"UTF-32 LE", std::string("\xFF\xFE\0\0", 4) + "{\0\0\0", "", invalid + "UTF-32 text is not read" + saveAsUtf8},
      {"UTF-32 BE", std::string("\0\0\xFE\xFF", 4), "", invalid + "UTF-32 text is not read" + saveAsUtf8},
      // A legacy code page: e acute in Windows-1252.
      {"not UTF-8", "{\"image\":\"i\",\"root\":\"C:\\\\caf\xE9\"}", "",
       invalid + "the text is not UTF-8: byte 0xE9 at offset 28" + saveAsUtf8},
      {"not UTF-8 after a byte order mark", utf8Bom + "{\xC0\xAF}", "",
       invalid + "the text is not UTF-8: byte 0xC0 at offset 4" + saveAsUtf8},
      {"UTF-16 LE cut in a unit", utf16Bom + littleEndian(json16) + "}", "",
       invalid + "UTF-16 text with an odd number of bytes" + saveAsUtf8},
      {"UTF-16 LE, lone high surrogate", utf16Bom + littleEndian(u"{\"image\":\"\xD83D\"}"), "",
       invalid + "UTF-16 text with an unpaired surrogate at offset 22" + saveAsUtf8},
      {"UTF-16 LE, lone low surrogate", utf16Bom + littleEndian(u"\xDE00{}"), "",
       invalid + "UTF-16 text with an unpaired surrogate at offset 2" + saveAsUtf8},
      // Empty: as an empty variable.
      {"empty", "", "", invalid + "unexpected end of JSON input\n"},
      {"a UTF-8 byte order mark alone", utf8Bom, "", invalid + "unexpected end of JSON input\n"},
      {"a UTF-16 byte order mark alone", utf16Bom, "", invalid + "unexpected end of JSON input\n"},
      {"UTF-16 LE, blanks", utf16Bom + littleEndian(u" \r\n"), "", invalid + "unexpected end of JSON input\n"},
      // Read as UTF-8, but a NUL byte is no JSON anywhere.
      {"UTF-16 LE without a mark", littleEndian(json16), "",
       invalid + "a NUL byte at offset 1 (UTF-16 without a byte order mark is not read)" + saveAsUtf8},
      {"a NUL byte after a UTF-8 mark", utf8Bom + std::string("{}\0", 3), "",
       invalid + "a NUL byte at offset 5 (UTF-16 without a byte order mark is not read)" + saveAsUtf8},
      {"no image", utf16Bom + littleEndian(u"{\"root\":\"C:\\\\src\"}"), "",
       "tarq-docker-proxy: C:\\Tools\\bin\\lint.exe.json must specify image and root\n"},
  };
  for (const Case& c : cases) {
    const outcome got = fromFile(fileName, c.bytes);
    if (c.wantRoot.empty()) {
      EXPECT_FALSE(got.ok) << c.label;
      EXPECT_EQ(c.wantLine, got.line) << c.label;
    } else {
      ASSERT_TRUE(got.ok) << c.label << ": " << got.line;
      EXPECT_EQ(c.wantRoot, got.settings.Root) << c.label;
    }
  }
}

// The file's text follows the variable's rules, and its messages are the
// variable's with the file's path in the variable's place. No part of the
// path is read as a format.
TEST(ConfigFile, MessagesAreTheVariablesNamingTheFile) {
  const std::string_view names[] = {
      "C:\\Tools\\bin\\lint.exe.json",
      "C:\\100% sure %v %s %d %%\\lint.exe.json",
      "\\\\server\\share\\\xC3\x9C"
      "bung\\lint.exe.json",
  };
  const std::string_view texts[] = {
      "",
      "   ",
      "{",
      "null",
      "{}",
      R"({"image":"a","root":""})",
      R"({"image":"a","root":"C:\proj"})",
      R"({"image":"a","root":"b"}x)",
      R"(["a"])",
      R"({"image":"a","root":"b","extraArgs":["-e",1]})",
      "%",
      "%v",
      R"({"image":1,"root":"%v"})",
      // the opt-in keys' own failures
      R"({"image":"a","root":"b","pathOptions":[""]})",
      R"({"image":"a","root":"b","workingFolder":"elsewhere"})",
      R"({"image":"a","root":"b","terminal":"yes"})",
  };
  std::size_t checked = 0;
  for (std::string_view name : names) {
    for (std::string_view text : texts) {
      const configResult fromVariable = loadConfig(text);
      ASSERT_FALSE(fromVariable.ok) << text;
      std::string want = fatalLine(fromVariable.format, fromVariable.argument);
      const std::size_t at = want.find("TARQ_DOCKER_PROXY_CONFIG");
      ASSERT_NE(std::string::npos, at) << want;
      want.replace(at, std::string_view("TARQ_DOCKER_PROXY_CONFIG").size(), name);
      EXPECT_EQ(want, fromFile(name, text).line) << name << " " << text;
      ++checked;
    }
  }
  EXPECT_EQ(std::size(names) * std::size(texts), checked);
}

// Every key reads in a file as in the variable.
TEST(ConfigFile, SettingsAreTheVariables) {
  const std::string_view texts[] = {
      R"({"image":"example/tool:1","root":"C:\\proj","extraArgs":["-e","MODE=ci",null]})",
      R"({"IMAGE":"a","image":"b","Root":" ","extraArg\u017f":["--init"]})",
      R"({"image":"i","root":"r","pathOptions":["--output=","-o"],"workingFolder":"current"})",
      R"({"image":"i","root":"r","terminal":"auto"})",
  };
  for (std::string_view text : texts) {
    const configResult fromVariable = loadConfig(text);
    ASSERT_TRUE(fromVariable.ok) << text;
    const outcome got = fromFile(fileName, text);
    ASSERT_TRUE(got.ok) << got.line;
    EXPECT_EQ(fromVariable.settings.Image, got.settings.Image) << text;
    EXPECT_EQ(fromVariable.settings.Root, got.settings.Root) << text;
    EXPECT_EQ(fromVariable.settings.ExtraArgs, got.settings.ExtraArgs) << text;
    EXPECT_EQ(fromVariable.settings.PathOptions, got.settings.PathOptions) << text;
    EXPECT_EQ(fromVariable.settings.WorkingFolder, got.settings.WorkingFolder) << text;
    EXPECT_EQ(fromVariable.settings.Terminal, got.settings.Terminal) << text;
  }
}

// An empty name is the variable: its format and argument stay as they are.
TEST(ConfigFile, NoFileNameKeepsTheVariablesFormat) {
  const configResult r = loadConfig("{}", "");
  EXPECT_EQ("TARQ_DOCKER_PROXY_CONFIG must specify image and root", r.format);
  EXPECT_EQ("", r.argument);
}

// With no file beside the program: the variable's text, whatever the
// program's name; a copy under a tool's name without the variable names
// both places it looked in, while the stock program keeps the variable's
// message.
TEST(ConfigFile, WithoutTheFile) {
  struct Case {
    std::string_view program;
    std::optional<std::string> variable;
    std::string want;  // the text, or the fatal line
  };
  const Case cases[] = {
      {"C:\\Tools\\bin\\filestat.exe", json, json},
      {"C:\\Tools\\bin\\filestat.exe", "", ""},  // set but empty: the variable's message follows
      {"C:\\Tools\\bin\\filestat.exe", std::nullopt,
       "tarq-docker-proxy: no configuration: C:\\Tools\\bin\\filestat.exe.json does not exist and "
       "TARQ_DOCKER_PROXY_CONFIG is not set\n"},
      {"C:\\Program Files\\tarq-docker-proxy\\tarq-docker-proxy.exe", std::nullopt, ""},
      {"C:\\Tools\\TARQ-Docker-Proxy.EXE", std::nullopt, ""},  // names match without regard to case
      {"C:\\Tools\\tarq-docker-proxy.exe.exe", std::nullopt,
       "tarq-docker-proxy: no configuration: C:\\Tools\\tarq-docker-proxy.exe.exe.json does not exist and "
       "TARQ_DOCKER_PROXY_CONFIG is not set\n"},
  };
  for (const Case& c : cases) {
    const configText got = configFromVariable(c.program, c.variable);
    EXPECT_EQ(c.want, got.ok ? got.text : fatalLine("%v", got.message)) << c.program;
    EXPECT_EQ("", got.fileName) << c.program;
    EXPECT_EQ(configFileName(c.program), got.lookedFor) << c.program;
  }
  // The stock program without the variable: the message it always gave.
  const configText stock = configFromVariable("C:\\Tools\\tarq-docker-proxy.exe", std::nullopt);
  const configResult loaded = loadConfig(stock.text, stock.fileName);
  EXPECT_EQ("tarq-docker-proxy: invalid TARQ_DOCKER_PROXY_CONFIG: unexpected end of JSON input\n",
            fatalLine(loaded.format, loaded.argument));
}

TEST(ConfigFile, NamesAndReadFailures) {
  EXPECT_EQ("C:\\Tools\\bin\\lint.exe.json", configFileName("C:\\Tools\\bin\\lint.exe"));
  EXPECT_EQ("tarq-docker-proxy: cannot read C:\\Tools\\bin\\lint.exe.json: is a folder, not a file\n",
            fatalLine("%v", unreadableConfigFile(fileName, "is a folder, not a file").message));
}

}  // namespace
}  // namespace tarq
