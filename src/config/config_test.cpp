/*
 * Feeds JSON texts to loadConfig as the variable's value and checks either the decoded settings or
 * the unexpanded failure format with its argument. Accepted texts pin the defaults, the matching
 * of keys, and what a repeated member or a null does to a value stored earlier. Refused texts pin
 * the order in which problems win: a syntax error or cut text comes before a type mismatch, and a
 * mismatch before a missing image or root. Each call gets a complete text of its own and returns a
 * fresh result, so the cases do not depend on their order.
 */
#include "config/config.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarq {
namespace {

// Compared with the %v still in place: the description travels separately in argument, so a
// percent sign in it is not read as part of the format.
constexpr std::string_view invalid = "invalid TARQ_DOCKER_PROXY_CONFIG: %v";
// Has no placeholder, so the argument that goes with it must be empty.
constexpr std::string_view incomplete = "TARQ_DOCKER_PROXY_CONFIG must specify image and root";
// An argument for the format invalid, not a format of its own.
constexpr std::string_view unexpectedEnd = "unexpected end of JSON input";

// Covers image, root and extraArgs. The opt-in keys have their own tests further down, and the
// fields they fill are not compared here.
TEST(LoadConfig, AcceptsAndStoresFields) {
  struct Case {
    std::string_view text;
    // The initializers fill Image, Root and ExtraArgs in the order config declares them, so a
    // field inserted among these would shift the meaning of every row. The remaining fields take
    // their defaults.
    config want;
  };
  const Case cases[] = {
      {R"({"image":"example/tool:1","root":"C:\\proj"})", {"example/tool:1", "C:\\proj", {}}},
      // blanks are not empty
      {R"({"image":" ","root":" "})", {" ", " ", {}}},
      // keys match by simple case folding
      {R"({"IMAGE":"i","Root":"r"})", {"i", "r", {}}},
      {"{\"image\":\"i\",\"root\":\"r\",\"extraArg\xC5\xBF\":[\"-e\"]}", {"i", "r", {"-e"}}},
      {R"({"im\u0061ge":"i","ROOT":"r"})", {"i", "r", {}}},
      // the last member that stores a value decides; null keeps the earlier value
      {R"({"image":"a","image":"b","root":"C:\\proj"})", {"b", "C:\\proj", {}}},
      {R"({"image":"a","image":null,"root":"C:\\proj"})", {"a", "C:\\proj", {}}},
      {R"({"image":"a","Image":"c","root":"r"})", {"c", "r", {}}},
      // extraArgs: null means none, null elements become empty texts
      {R"({"image":"i","root":"r","extraArgs":null})", {"i", "r", {}}},
      {R"({"image":"i","root":"r","extraArgs":["-e",null]})", {"i", "r", {"-e", ""}}},
      {R"({"image":"i","root":"r","extraArgs":["a"],"extraArgs":null})", {"i", "r", {}}},
      {R"({"image":"i","root":"r","extraArgs":["a","b"],"EXTRAARGS":["c"]})", {"i", "r", {"c"}}},
      // trailing white space, unknown keys with nested values
      {"{\"image\":\"i\",\"root\":\"r\"}\n  \t\r\n", {"i", "r", {}}},
      {R"({"other":{"x":[[1,{"y":[]}],null]},"image":"i","root":"r"})", {"i", "r", {}}},
      // "imagee" and "imag" select nothing
      {R"({"imagee":1,"imag":[],"image":"i","root":"r"})", {"i", "r", {}}},
      // escapes decoded, non-ASCII kept
      {R"({"image":"i","root":"C:\\Dat\u00e9n\\\u65e5\u672c"})", {"i", "C:\\Dat\xC3\xA9n\\\xE6\x97\xA5\xE6\x9C\xAC", {}}},
  };
  for (const Case& c : cases) {
    const configResult r = loadConfig(c.text);
    // ASSERT leaves the whole test at the first refused text, because the settings of a failed
    // result mean nothing; the argument printed with it says why the text was refused.
    ASSERT_TRUE(r.ok) << c.text << ": " << r.argument;
    EXPECT_EQ(c.want.Image, r.settings.Image) << c.text;
    EXPECT_EQ(c.want.Root, r.settings.Root) << c.text;
    EXPECT_EQ(c.want.ExtraArgs, r.settings.ExtraArgs) << c.text;
  }
}

TEST(LoadConfig, IncompleteInputIsUnexpectedEnd) {
  // Each text could still become valid JSON if more followed: "nul" is the start of null, and one
  // text stops inside a string. "[" shows that running out of input is reported before the array's
  // wrong type, which the complete text ["x"] gets in the mismatch table below.
  const std::string_view cases[] = {"", "   ", "\n\t", R"({"image":"i","root":"r")", R"({"image":"i)", "[", "nul"};
  for (std::string_view text : cases) {
    const configResult r = loadConfig(text);
    EXPECT_FALSE(r.ok) << text;
    EXPECT_EQ(invalid, r.format) << text;
    EXPECT_EQ(unexpectedEnd, r.argument) << text;
  }
}

// These texts are valid JSON without a type mismatch, so they get as far as the check for
// completeness. A top-level null counts as a configuration with nothing set, unlike an array or a
// string, which is a mismatch. An empty root is the same as none, while the single blank accepted
// above is a value.
TEST(LoadConfig, MissingImageOrRootIsTheValidationMessage) {
  const std::string_view cases[] = {
      "null", "{}", R"({"image":"example/tool:1","root":""})", R"({"image":"example/tool:1"})",
      R"({"root":"C:\\proj"})", R"({"Imagee":"x","roots":"y"})", R"({"image":null,"root":null})",
      // long s matches s, but no other character stands in for a letter
      "{\"\xC4\xB1mage\":\"i\",\"root\":\"r\"}",  // dotless i
  };
  for (std::string_view text : cases) {
    const configResult r = loadConfig(text);
    EXPECT_FALSE(r.ok) << text;
    EXPECT_EQ(incomplete, r.format) << text;
    // The message is complete in itself and does not say which of the two is missing.
    EXPECT_EQ("", r.argument) << text;
  }
}

TEST(LoadConfig, TypeMismatchesAndSyntaxErrors) {
  struct Case {
    std::string_view text;
    std::string_view want;  // empty: any description other than unexpected end
  };
  // Field names appear as the text spells them, so "Root" stays "Root", and elements count from
  // zero: in ["-e",1] the number is element 1. In the row with "image":1 and "C:\proj", \p is no
  // JSON escape, so the syntax error hides the mismatch that stands before it. An image of the
  // wrong type can thus be reported only once the whole text has proved to be JSON.
  const Case cases[] = {
      {R"(["x"])", "cannot decode array into the configuration (want an object)"},
      {R"("x")", "cannot decode string into the configuration (want an object)"},
      {R"({"image":1,"root":"r"})", "cannot decode number into field \"image\" (want a string)"},
      {R"({"Root":["r"],"image":"i"})", "cannot decode array into field \"Root\" (want a string)"},
      {R"({"image":"i","root":"r","extraArgs":["-e",1]})",
       "cannot decode number into element 1 of field \"extraArgs\" (want a string)"},
      {R"({"image":"i","root":"r","extraArgs":"-e"})",
       "cannot decode string into field \"extraArgs\" (want an array of strings)"},
      // the first mismatch in text order is the one reported
      {R"({"image":true,"root":{},"extraArgs":[false]})",
       "cannot decode boolean into field \"image\" (want a string)"},
      // a syntax error anywhere wins over an earlier mismatch
      {R"({"image":1,"root":"C:\proj"})", ""},
      {R"({"image":"i","root":"C:\proj"})", ""},
      {"{\"image\":\"i\",\"root\":\"r\"} x", ""},
      {"%", ""},
      {R"({"image":"i","root":"r",})", ""},
      // closers that do not match their opener
      {R"({"image":"i","root":"r"])", ""},
      {R"({"image":"i","root":"r","extraArgs":["-e"}})", ""},
  };
  for (const Case& c : cases) {
    const configResult r = loadConfig(c.text);
    EXPECT_FALSE(r.ok) << c.text;
    EXPECT_EQ(invalid, r.format) << c.text;
    // The wording of syntax errors is left open. What counts is that there is a description, that
    // it differs from the one for cut text, and that it has no line break, since it ends up within
    // a single fatal line.
    if (c.want.empty()) {
      EXPECT_NE("", r.argument) << c.text;
      EXPECT_NE(unexpectedEnd, r.argument) << c.text;
      EXPECT_EQ(std::string::npos, r.argument.find('\n')) << c.text;
    } else {
      EXPECT_EQ(c.want, r.argument) << c.text;
    }
  }
}

TEST(LoadConfig, TranslateTextNamesTheStreams) {
  struct Case {
    // Begins with its own comma, so that the empty string gives a text without the key at all.
    std::string_view members;  // after image and root
    bool standardOutput, standardError;
  };
  // Each array sets both flags afresh and is not merged with an earlier one: ["stdout"] followed
  // by ["stderr"] leaves standardOutput false. Within one array the order does not matter and a
  // repeated name is harmless.
  const Case cases[] = {
      {"", false, false},
      {R"(,"translateText":null)", false, false},
      {R"(,"translateText":[])", false, false},
      {R"(,"translateText":["stdout"])", true, false},
      {R"(,"translateText":["stderr"])", false, true},
      {R"(,"translateText":["stderr","stdout"])", true, true},
      {R"(,"translateText":["stdout","stdout"])", true, false},
      {R"(,"translateText":["std\u006fut"])", true, false},
      // the key matches by simple case folding, the names exactly
      {R"(,"TRANSLATETEXT":["stderr"])", false, true},
      {",\"tran\xC5\xBFlateText\":[\"stdout\"]", true, false},
      // the last member decides; null turns translation off again
      {R"(,"translateText":["stdout"],"translateText":["stderr"])", false, true},
      {R"(,"translateText":["stdout"],"TranslateText":null)", false, false},
  };
  for (const Case& c : cases) {
    const std::string text = R"({"image":"i","root":"r")" + std::string(c.members) + "}";
    const configResult r = loadConfig(text);
    ASSERT_TRUE(r.ok) << text << ": " << r.argument;
    EXPECT_EQ(c.standardOutput, r.settings.TranslateText.standardOutput) << text;
    EXPECT_EQ(c.standardError, r.settings.TranslateText.standardError) << text;
  }
}

TEST(LoadConfig, TranslateTextMismatches) {
  struct Case {
    // Without a leading comma, unlike the table above, as no row here is empty; the comma stands
    // in the text built around it.
    std::string_view members;
    std::string_view want;
  };
  // A value of the wrong type gives "cannot decode", a string that is not one of the two names
  // gives "unknown stream" with the string shown. Null is refused as an element, although
  // extraArgs turns it into an empty text and a null in place of the whole array is accepted. In
  // the a\nb row the JSON escape is decoded to a line break and then escaped again for the
  // message, so the expected text holds a backslash and an n.
  const Case cases[] = {
      {R"("translateText":"stdout")",
       R"(cannot decode string into field "translateText" (want an array of "stdout" and "stderr"))"},
      {R"("translateText":1)", R"(cannot decode number into field "translateText" (want an array of "stdout" and "stderr"))"},
      {R"("translateText":true)",
       R"(cannot decode boolean into field "translateText" (want an array of "stdout" and "stderr"))"},
      {R"("TranslateText":{"stdout":true})",
       R"(cannot decode object into field "TranslateText" (want an array of "stdout" and "stderr"))"},
      {R"("translateText":["stdout",null])",
       R"(cannot decode null into element 1 of field "translateText" (want "stdout" or "stderr"))"},
      {R"("translateText":[["stderr"]])",
       R"(cannot decode array into element 0 of field "translateText" (want "stdout" or "stderr"))"},
      {R"("translateText":["STDOUT"])",
       R"(unknown stream "STDOUT" in element 0 of field "translateText" (want "stdout" or "stderr"))"},
      {R"("translateText":["stderr","out"])",
       R"(unknown stream "out" in element 1 of field "translateText" (want "stdout" or "stderr"))"},
      // the name is shown as a JSON string, on one line
      {R"("translateText":["a\nb"])",
       R"(unknown stream "a\nb" in element 0 of field "translateText" (want "stdout" or "stderr"))"},
      {R"("translateText":[""])",
       R"(unknown stream "" in element 0 of field "translateText" (want "stdout" or "stderr"))"},
  };
  for (const Case& c : cases) {
    // Image and root are valid in every row, which leaves translateText as the sole cause of
    // failure.
    const std::string text = R"({"image":"i","root":"r",)" + std::string(c.members) + "}";
    const configResult r = loadConfig(text);
    EXPECT_FALSE(r.ok) << text;
    EXPECT_EQ(invalid, r.format) << text;
    EXPECT_EQ(c.want, r.argument) << text;
  }
}

// pathOptions and workingFolder: opt-in keys, absent in every table above,
// so those configurations keep no path options and the root as working
// folder.
TEST(LoadConfig, PathOptionsAndWorkingFolder) {
  struct Case {
    std::string_view text;
    std::vector<std::string> pathOptions;
    workingFolderChoice workingFolder;
  };
  using enum workingFolderChoice;
  // The two keys treat a later null differently. For pathOptions it empties the list, so ["-o"]
  // then null gives no options; for workingFolder it stores nothing, so "current" then null stays
  // current. A later array replaces the earlier one whole. A single blank is a valid option
  // prefix, as only the empty string is refused.
  const Case cases[] = {
      {R"({"image":"i","root":"r"})", {}, root},
      {R"({"image":"i","root":"r","pathOptions":["--output=","-o"]})", {"--output=", "-o"}, root},
      {R"({"image":"i","root":"r","pathOptions":[]})", {}, root},
      {R"({"image":"i","root":"r","pathOptions":null})", {}, root},
      {R"({"image":"i","root":"r","pathOptions":["-o"],"PATHOPTIONS":["--in="]})", {"--in="}, root},
      {R"({"image":"i","root":"r","pathOptions":["-o"],"pathOptions":null})", {}, root},
      {R"({"image":"i","root":"r","pathOptions":[" ","--sortie\u00e9="]})", {" ", "--sortie\xC3\xA9="}, root},
      {R"({"image":"i","root":"r","workingFolder":"current"})", {}, current},
      {R"({"image":"i","root":"r","workingFolder":"root"})", {}, root},
      {R"({"image":"i","root":"r","workingFolder":"current","workingFolder":null})", {}, current},
      {R"({"image":"i","root":"r","workingFolder":"current","WorkingFolder":"root"})", {}, root},
      {"{\"image\":\"i\",\"root\":\"r\",\"workingFolder\":\"current\",\"pathOption\xC5\xBF\":[\"-o\"]}", {"-o"},
       current},
  };
  for (const Case& c : cases) {
    const configResult r = loadConfig(c.text);
    ASSERT_TRUE(r.ok) << c.text << ": " << r.argument;
    EXPECT_EQ(c.pathOptions, r.settings.PathOptions) << c.text;
    EXPECT_EQ(c.workingFolder, r.settings.WorkingFolder) << c.text;
  }
}

TEST(LoadConfig, BadOptInKeys) {
  struct Case {
    std::string_view text;
    std::string_view want;  // the description after "invalid TARQ_DOCKER_PROXY_CONFIG: "
  };
  // Unlike extraArgs, pathOptions takes neither null nor an empty string as an element. In
  // ["-o",["--x="],2] the array at index 1 is reported and the number after it is not. A wrong
  // string for workingFolder gets the same message as a wrong type, naming just the type found,
  // whereas terminal quotes the string it does not know. The expected texts are ordinary literals
  // here, so a\\nb stands for a backslash and an n, not a line break.
  const Case cases[] = {
      {R"({"image":"i","root":"r","pathOptions":"--output="})",
       "cannot decode string into field \"pathOptions\" (want an array of non-empty strings)"},
      {R"({"image":"i","root":"r","pathOptions":{}})",
       "cannot decode object into field \"pathOptions\" (want an array of non-empty strings)"},
      {R"({"image":"i","root":"r","pathOptions":true})",
       "cannot decode boolean into field \"pathOptions\" (want an array of non-empty strings)"},
      {R"({"image":"i","root":"r","pathOptions":["-o",""]})",
       "cannot decode empty string into element 1 of field \"pathOptions\" (want a non-empty string)"},
      {R"({"image":"i","root":"r","pathOptions":[null]})",
       "cannot decode null into element 0 of field \"pathOptions\" (want a non-empty string)"},
      {R"({"image":"i","root":"r","PathOptions":["-o",["--x="],2]})",
       "cannot decode array into element 1 of field \"PathOptions\" (want a non-empty string)"},
      {R"({"image":"i","root":"r","workingFolder":"Current"})",
       "cannot decode string into field \"workingFolder\" (want \"root\" or \"current\")"},
      {R"({"image":"i","root":"r","workingFolder":""})",
       "cannot decode string into field \"workingFolder\" (want \"root\" or \"current\")"},
      {R"({"image":"i","root":"r","workingFolder":true})",
       "cannot decode boolean into field \"workingFolder\" (want \"root\" or \"current\")"},
      {R"({"image":"i","root":"r","workingFolder":["current"]})",
       "cannot decode array into field \"workingFolder\" (want \"root\" or \"current\")"},
      {R"({"image":"i","root":"r","terminal":"always"})",
       "unknown value \"always\" in field \"terminal\" (want \"auto\" or \"never\")"},
      {R"({"image":"i","root":"r","terminal":"Auto"})",  // the values are exact, as the streams' names are
       "unknown value \"Auto\" in field \"terminal\" (want \"auto\" or \"never\")"},
      {R"({"image":"i","root":"r","TERMINAL":"a\nb"})",
       "unknown value \"a\\nb\" in field \"TERMINAL\" (want \"auto\" or \"never\")"},
      {R"({"image":"i","root":"r","terminal":true})",
       "cannot decode boolean into field \"terminal\" (want \"auto\" or \"never\")"},
      {R"({"image":"i","root":"r","terminal":["auto"]})",
       "cannot decode array into field \"terminal\" (want \"auto\" or \"never\")"},
      // a mismatch in a later key still reports the first one, and a bad key
      // is reported even when image and root are missing
      {R"({"workingFolder":1,"pathOptions":[""]})",
       "cannot decode number into field \"workingFolder\" (want \"root\" or \"current\")"},
  };
  for (const Case& c : cases) {
    const configResult r = loadConfig(c.text);
    EXPECT_FALSE(r.ok) << c.text;
    EXPECT_EQ(invalid, r.format) << c.text;
    EXPECT_EQ(c.want, r.argument) << c.text;
  }
  // A syntax error inside the array is still the syntax error.
  const configResult cut = loadConfig(R"({"image":"i","root":"r","pathOptions":["-o",)");
  // The text stops after the comma that follows "-o", so the input runs out before the list or the
  // object is closed.
  EXPECT_EQ(unexpectedEnd, cut.argument);
}

// terminal: "auto" or "never"; absent or null is never, and a later member
// decides as with the other keys. Its failures are among the opt-in keys' below.
TEST(LoadConfig, Terminal) {
  struct Case {
    std::string_view text;
    terminalChoice want;
  };
  using enum terminalChoice;
  // Null stores nothing: alone it leaves the default never, and after "auto" it leaves atConsole.
  // Turning the terminal off again takes an explicit "never", as in the last row.
  const Case cases[] = {
      {R"({"image":"i","root":"r"})", never},
      {R"({"image":"i","root":"r","terminal":null})", never},
      {R"({"image":"i","root":"r","terminal":"never"})", never},
      {R"({"image":"i","root":"r","terminal":"auto"})", atConsole},
      {R"({"image":"i","root":"r","terminal":"auto","terminal":null})", atConsole},
      {R"({"image":"i","root":"r","terminal":"auto","Terminal":"never"})", never},
  };
  for (const Case& c : cases) {
    const configResult r = loadConfig(c.text);
    ASSERT_TRUE(r.ok) << c.text << ": " << r.argument;
    EXPECT_EQ(c.want, r.settings.Terminal) << c.text;
  }
}

// Pins the limit from both sides. The nested value sits under a key that selects nothing, so the
// depth counts even in parts of the text that are otherwise ignored.
TEST(LoadConfig, NestingBeyondTheLimitIsASyntaxError) {
  // The object is itself one level, so with 10000 arrays the depth is 10001, one too many.
  const std::string deep = "{\"x\":" + std::string(10000, '[') + std::string(10000, ']') + "}";
  const configResult tooDeep = loadConfig(deep);
  EXPECT_FALSE(tooDeep.ok);
  // This text has no image or root either. Comparing the format shows that it was refused for its
  // depth and not as incomplete.
  EXPECT_EQ(invalid, tooDeep.format);

  // One object and 9999 arrays make 10000 levels, the deepest text accepted. Image and root are
  // present here because the text must pass the check for completeness as well.
  const std::string limit = "{\"x\":" + std::string(9999, '[') + std::string(9999, ']') +
                            ",\"image\":\"i\",\"root\":\"r\"}";
  EXPECT_TRUE(loadConfig(limit).ok);
}

}  // namespace
}  // namespace tarq
