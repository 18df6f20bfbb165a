#include "config/config.h"

#include <optional>

#include "json/json_output.h"
#include "json/json_reader.h"
#include "text/case_fold.h"

namespace tarq {
namespace {

constexpr std::string_view configVariable = "TARQ_DOCKER_PROXY_CONFIG";
constexpr std::string_view invalidConfigFormat = "invalid TARQ_DOCKER_PROXY_CONFIG: %v";
constexpr std::string_view incompleteConfigFormat = "TARQ_DOCKER_PROXY_CONFIG must specify image and root";

enum class configField { none, image, root, extraArgs, pathOptions, workingFolder, translateText, terminal };

// Keys match their field's JSON key exactly or after simple case folding,
// so IMAGE, Root and "extraArgſ" (long s) all select a field.
configField fieldForKey(std::string_view key) {
  if (equalFold(key, "image")) return configField::image;
  if (equalFold(key, "root")) return configField::root;
  if (equalFold(key, "extraArgs")) return configField::extraArgs;
  if (equalFold(key, "pathOptions")) return configField::pathOptions;
  if (equalFold(key, "workingFolder")) return configField::workingFolder;
  if (equalFold(key, "translateText")) return configField::translateText;
  if (equalFold(key, "terminal")) return configField::terminal;
  return configField::none;
}

// The kind of the value that begins with token t, for a mismatch message.
std::string_view kindName(jsonToken t) {
  switch (t) {
    case jsonToken::nullLiteral: return "null";
    case jsonToken::trueLiteral:
    case jsonToken::falseLiteral: return "boolean";
    case jsonToken::number: return "number";
    case jsonToken::string: return "string";
    case jsonToken::beginArray: return "array";
    case jsonToken::beginObject: return "object";
    default: return "value";
  }
}

// Decoding goes on after a type mismatch; only the first one is kept. A
// failure of the reader (false from the functions below) ends it: the
// syntax error is what is reported, wherever it stands.
struct decoder {
  jsonReader reader;
  config settings;
  std::optional<std::string> mismatch;
};

void noteMismatch(decoder& d, std::string description) {
  if (!d.mismatch) d.mismatch = std::move(description);
}

// A member's value, or one element of it, of a kind the key does not take.
void noteFieldMismatch(decoder& d, std::string_view kind, std::string_view key, std::string_view want) {
  noteMismatch(d, "cannot decode " + std::string(kind) + " into field \"" + std::string(key) + "\" (want " +
                      std::string(want) + ")");
}

void noteElementMismatch(decoder& d, std::string_view kind, std::size_t index, std::string_view key,
                         std::string_view want) {
  noteMismatch(d, "cannot decode " + std::string(kind) + " into element " + std::to_string(index) + " of field \"" +
                      std::string(key) + "\" (want " + std::string(want) + ")");
}

// The whole text has been fed, so the reader never asks for more.
jsonToken next(decoder& d) {
  const jsonToken t = nextJSONToken(d.reader);
  return t == jsonToken::needInput ? jsonToken::failed : t;
}

// Reads past the rest of a value whose first token was `first`.
bool skipValue(decoder& d, jsonToken first) {
  if (first != jsonToken::beginArray && first != jsonToken::beginObject) return first != jsonToken::failed;
  for (std::size_t depth = 1; depth > 0;) {
    const jsonToken t = next(d);
    if (t == jsonToken::failed) return false;
    if (t == jsonToken::beginArray || t == jsonToken::beginObject) ++depth;
    if (t == jsonToken::endArray || t == jsonToken::endObject) --depth;
  }
  return true;
}

bool decodeText(decoder& d, std::string_view key, jsonToken value, std::string& field) {
  switch (value) {
    case jsonToken::string: field = d.reader.text; return true;
    case jsonToken::nullLiteral: return true;  // keeps whatever an earlier member stored
    default:
      noteFieldMismatch(d, kindName(value), key, "a string");
      return skipValue(d, value);
  }
}

bool decodeExtraArgs(decoder& d, std::string_view key, jsonToken value) {
  if (value == jsonToken::nullLiteral) {
    d.settings.ExtraArgs.clear();
    return true;
  }
  if (value != jsonToken::beginArray) {
    noteFieldMismatch(d, kindName(value), key, "an array of strings");
    return skipValue(d, value);
  }
  std::vector<std::string> arguments;
  for (jsonToken element = next(d); element != jsonToken::endArray; element = next(d)) {
    switch (element) {
      case jsonToken::string: arguments.emplace_back(d.reader.text); break;
      case jsonToken::nullLiteral: arguments.emplace_back(); break;
      case jsonToken::failed: return false;
      default:
        arguments.emplace_back();
        noteElementMismatch(d, kindName(element), arguments.size() - 1, key, "a string");
        if (!skipValue(d, element)) return false;
    }
  }
  d.settings.ExtraArgs = std::move(arguments);
  return true;
}

// Every element must be a non-empty string: an empty prefix would make
// every argument a path.
bool decodePathOptions(decoder& d, std::string_view key, jsonToken value) {
  if (value == jsonToken::nullLiteral) {
    d.settings.PathOptions.clear();
    return true;
  }
  if (value != jsonToken::beginArray) {
    noteFieldMismatch(d, kindName(value), key, "an array of non-empty strings");
    return skipValue(d, value);
  }
  std::vector<std::string> prefixes;
  for (jsonToken element = next(d); element != jsonToken::endArray; element = next(d)) {
    if (element == jsonToken::failed) return false;
    const bool usable = element == jsonToken::string && !d.reader.text.empty();
    if (!usable) {
      const std::string_view kind = element == jsonToken::string ? "empty string" : kindName(element);
      noteElementMismatch(d, kind, prefixes.size(), key, "a non-empty string");
      if (!skipValue(d, element)) return false;
    }
    prefixes.emplace_back(usable ? d.reader.text : std::string_view());
  }
  d.settings.PathOptions = std::move(prefixes);
  return true;
}

bool decodeWorkingFolder(decoder& d, std::string_view key, jsonToken value) {
  if (value == jsonToken::nullLiteral) return true;  // keeps whatever an earlier member stored
  if (value == jsonToken::string && d.reader.text == "root") {
    d.settings.WorkingFolder = workingFolderChoice::root;
    return true;
  }
  if (value == jsonToken::string && d.reader.text == "current") {
    d.settings.WorkingFolder = workingFolderChoice::current;
    return true;
  }
  noteFieldMismatch(d, kindName(value), key, "\"root\" or \"current\"");
  return skipValue(d, value);
}

// A text as a JSON string, so that a description stays on one line.
std::string quoted(std::string_view text) {
  byteBlocks written;
  putJSONString(written, text);
  std::vector<std::string_view> pieces;
  heldPieces(written, pieces);
  std::string out;
  for (std::string_view piece : pieces) out += piece;
  return out;
}

// A string names the choice; its value is named when it names none.
bool decodeTerminal(decoder& d, std::string_view key, jsonToken value) {
  if (value == jsonToken::nullLiteral) return true;  // keeps whatever an earlier member stored
  const std::string_view want = "\"auto\" or \"never\"";
  if (value != jsonToken::string) {
    noteFieldMismatch(d, kindName(value), key, want);
    return skipValue(d, value);
  }
  if (d.reader.text == "auto") {
    d.settings.Terminal = terminalChoice::atConsole;
  } else if (d.reader.text == "never") {
    d.settings.Terminal = terminalChoice::never;
  } else {
    noteMismatch(d, "unknown value " + quoted(d.reader.text) + " in field \"" + std::string(key) + "\" (want " +
                        std::string(want) + ")");
  }
  return true;
}

// The names of the streams, exactly as written: "STDOUT" names none.
void addTextStream(decoder& d, std::string_view key, std::size_t index, textStreams& streams) {
  const std::string_view name = d.reader.text;
  if (name == "stdout") {
    streams.standardOutput = true;
  } else if (name == "stderr") {
    streams.standardError = true;
  } else {
    noteMismatch(d, "unknown stream " + quoted(name) + " in element " + std::to_string(index) + " of field \"" +
                        std::string(key) + "\" (want \"stdout\" or \"stderr\")");
  }
}

bool decodeTranslateText(decoder& d, std::string_view key, jsonToken value) {
  if (value == jsonToken::nullLiteral) {
    d.settings.TranslateText = {};
    return true;
  }
  if (value != jsonToken::beginArray) {
    noteFieldMismatch(d, kindName(value), key, "an array of \"stdout\" and \"stderr\"");
    return skipValue(d, value);
  }
  textStreams streams;
  std::size_t index = 0;
  for (jsonToken element = next(d); element != jsonToken::endArray; element = next(d), ++index) {
    switch (element) {
      case jsonToken::string: addTextStream(d, key, index, streams); break;
      case jsonToken::failed: return false;
      default:
        noteElementMismatch(d, kindName(element), index, key, "\"stdout\" or \"stderr\"");
        if (!skipValue(d, element)) return false;
    }
  }
  d.settings.TranslateText = streams;
  return true;
}

bool decodeMembers(decoder& d) {
  for (jsonToken t = next(d); t != jsonToken::endObject; t = next(d)) {
    if (t != jsonToken::name) return false;
    const std::string key(d.reader.text);
    const jsonToken value = next(d);
    bool ok = true;
    switch (fieldForKey(key)) {
      case configField::image: ok = decodeText(d, key, value, d.settings.Image); break;
      case configField::root: ok = decodeText(d, key, value, d.settings.Root); break;
      case configField::extraArgs: ok = decodeExtraArgs(d, key, value); break;
      case configField::pathOptions: ok = decodePathOptions(d, key, value); break;
      case configField::workingFolder: ok = decodeWorkingFolder(d, key, value); break;
      case configField::translateText: ok = decodeTranslateText(d, key, value); break;
      case configField::terminal: ok = decodeTerminal(d, key, value); break;
      case configField::none: ok = skipValue(d, value); break;  // unknown keys are skipped with their value
    }
    if (!ok) return false;
  }
  return true;
}

// Decodes the whole text; false when it is not one JSON value.
bool decodeDocument(decoder& d) {
  const jsonToken top = next(d);
  bool ok = true;
  if (top == jsonToken::beginObject) {
    ok = decodeMembers(d);
  } else if (top != jsonToken::nullLiteral) {
    noteMismatch(d, "cannot decode " + std::string(kindName(top)) + " into the configuration (want an object)");
    ok = skipValue(d, top);
  }
  return ok && next(d) == jsonToken::end;
}

// Points at the offending byte, except when the text simply ended early.
std::string describeReadError(const jsonError& error) {
  if (error.description == jsonUnexpectedEnd) return error.description;
  return error.description + " at offset " + std::to_string(error.offset);
}

configResult failure(std::string_view format, std::string argument) {
  configResult result;
  result.format = format;
  result.argument = std::move(argument);
  return result;
}

// The message that fatal would write for format and argument, with the
// file's path where the variable's name stands.
std::string messageNamingFile(std::string_view format, std::string_view argument, std::string_view fileName) {
  std::string message;
  for (std::size_t i = 0; i < format.size();) {
    if (format.substr(i).starts_with(configVariable)) {
      message.append(fileName);
      i += configVariable.size();
    } else if (format.substr(i).starts_with("%v")) {
      message.append(argument);
      i += 2;
    } else {
      message.push_back(format[i++]);
    }
  }
  return message;
}

}  // namespace

configResult loadConfig(std::string_view text) {
  decoder d;
  feedJSON(d.reader, text);
  endJSONInput(d.reader);
  // Fields are stored as they come, but a syntax error anywhere in the text
  // is what gets reported, ahead of any type mismatch.
  if (!decodeDocument(d)) return failure(invalidConfigFormat, describeReadError(d.reader.error));
  if (d.mismatch) return failure(invalidConfigFormat, std::move(*d.mismatch));
  if (d.settings.Image.empty() || d.settings.Root.empty()) return failure(incompleteConfigFormat, {});

  configResult result;
  result.ok = true;
  result.settings = std::move(d.settings);
  return result;
}

configResult loadConfig(std::string_view text, std::string_view fileName) {
  configResult result = loadConfig(text);
  if (result.ok || fileName.empty()) return result;
  // The whole message becomes the argument, so that a "%" in the path is
  // never read as a format.
  result.argument = messageNamingFile(result.format, result.argument, fileName);
  result.format = "%v";
  return result;
}

}  // namespace tarq
