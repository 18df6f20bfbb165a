/*
 * Turns the JSON configuration text into settings, or into an error made of a format string and
 * its argument. readJSON builds the whole document first; decodeMembers then walks the root object
 * and sends each known key to a decode function that fills the shared decoder. A type mismatch
 * does not stop the walk: it is noted in the decoder, and loadConfig turns it into a failure
 * afterwards. Completeness is checked last, so a mismatch is reported ahead of a missing image or
 * root.
 */
#include "launcher/config.h"

#include <optional>

#include "json/json.h"
#include "text/case_fold.h"

namespace tarq {
namespace {

// The %v is not filled in here: failure() hands back the format and its argument separately.
constexpr std::string_view invalidConfigFormat = "invalid TARQ_DOCKER_PROXY_CONFIG: %v";
constexpr std::string_view incompleteConfigFormat = "TARQ_DOCKER_PROXY_CONFIG must specify image and root";

enum class configField { none, image, root, extraArgs };

// Keys match their field's JSON key exactly or after simple case folding,
// so IMAGE, Root and "extraArgſ" (long s) all select a field.
configField fieldForKey(std::string_view key) {
  if (equalFold(key, "image")) return configField::image;
  if (equalFold(key, "root")) return configField::root;
  if (equalFold(key, "extraArgs")) return configField::extraArgs;
  return configField::none;
}

std::string_view kindName(jsonKind kind) {
  switch (kind) {
    case jsonKind::null: return "null";
    case jsonKind::boolean: return "boolean";
    case jsonKind::number: return "number";
    case jsonKind::string: return "string";
    case jsonKind::array: return "array";
    case jsonKind::object: return "object";
  }
  return "value";
}

// Decoding goes on after a type mismatch; only the first one is kept.
struct decoder {
  config settings;
  std::optional<std::string> mismatch;

  void noteMismatch(std::string description) {
    if (!mismatch) mismatch = std::move(description);
  }
};

// A key may occur twice, even in different letter case, and a later string overwrites an earlier
// one. On a mismatch the field keeps its value, but loadConfig then fails and does not return it.
void decodeText(decoder& d, std::string_view key, const jsonValue& value, std::string& field) {
  switch (kindOf(value)) {
    case jsonKind::string: field = textOf(value); return;
    case jsonKind::null: return;  // keeps whatever an earlier member stored
    default:
      d.noteMismatch("cannot decode " + std::string(kindName(kindOf(value))) + " into field \"" +
                     std::string(key) + "\" (want a string)");
  }
}

void decodeExtraArgs(decoder& d, std::string_view key, const jsonValue& value) {
  // Unlike in decodeText, null here drops what an earlier member stored.
  if (kindOf(value) == jsonKind::null) {
    d.settings.ExtraArgs.clear();
    return;
  }
  if (kindOf(value) != jsonKind::array) {
    d.noteMismatch("cannot decode " + std::string(kindName(kindOf(value))) + " into field \"" +
                   std::string(key) + "\" (want an array of strings)");
    return;
  }
  // Built apart and moved in at the end, so a repeated key replaces the earlier list instead of
  // adding to it.
  std::vector<std::string> arguments;
  arguments.reserve(elementsOf(value).size());
  for (const jsonValue& element : elementsOf(value)) {
    switch (kindOf(element)) {
      case jsonKind::string: arguments.emplace_back(textOf(element)); break;
      case jsonKind::null: arguments.emplace_back(); break;
      default:
        // The empty entry keeps the list in step with the JSON array, so size() - 1 is the
        // zero-based index of the bad element: in ["a", 5] the 5 is reported as element 1.
        arguments.emplace_back();
        d.noteMismatch("cannot decode " + std::string(kindName(kindOf(element))) + " into element " +
                       std::to_string(arguments.size() - 1) + " of field \"" + std::string(key) +
                       "\" (want a string)");
    }
  }
  d.settings.ExtraArgs = std::move(arguments);
}

void decodeMembers(decoder& d, const jsonValue& object) {
  for (const jsonMember& member : membersOf(object)) {
    const std::string_view key = textOf(member.name);
    switch (fieldForKey(key)) {
      case configField::image: decodeText(d, key, member.value, d.settings.Image); break;
      case configField::root: decodeText(d, key, member.value, d.settings.Root); break;
      case configField::extraArgs: decodeExtraArgs(d, key, member.value); break;
      case configField::none: break;  // unknown keys are skipped with their value
    }
  }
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

}  // namespace

configResult loadConfig(std::string_view text) {
  // The whole text is read before any field is stored, so a syntax error
  // anywhere wins over an earlier type mismatch.
  jsonReadResult read = readJSON(text);
  if (!read.ok) return failure(invalidConfigFormat, describeReadError(read.error));

  decoder d;
  const jsonValue& root = read.document.root;
  // A root of null is no mismatch: it sets nothing and leaves the verdict to the completeness
  // check below.
  if (kindOf(root) == jsonKind::object) {
    decodeMembers(d, root);
  } else if (kindOf(root) != jsonKind::null) {
    d.noteMismatch("cannot decode " + std::string(kindName(kindOf(root))) +
                   " into the configuration (want an object)");
  }
  if (d.mismatch) return failure(invalidConfigFormat, std::move(*d.mismatch));
  // An image or root given as "" is refused like a missing one, while extraArgs may stay empty.
  // This format has no %v, hence the empty argument.
  if (d.settings.Image.empty() || d.settings.Root.empty()) return failure(incompleteConfigFormat, {});

  configResult result;
  result.ok = true;
  result.settings = std::move(d.settings);
  return result;
}

}  // namespace tarq
