#pragma once
// The text rule: container paths in plain text become host paths, line by
// line, as the bytes arrive.
//
// A path may begin only where a word begins (the start of a line, after
// white space, after one of " ' ` ( [ { < = , : or right after an escape
// sequence such as a colour or the parameters of a hyperlink), must be one
// of the run's container paths or lie below one, and ends before white
// space, a control character, a quote, one of < > | * ? ) ] } , ; : or a
// final ".". A path that begins right after " or ' runs to the same quote
// instead, blanks and ":" included, when that quote comes on the same line
// before any control character and the path holds no other place where a
// path begins. Behind "file:" (where a word begins), "//" and a host name,
// or "/" alone, a path is read the same way and becomes a URI:
// "file:///C:/...".
//
// The host form is literal: the mount point's host folder, then the rest of
// the path as written with every "/" turned into "\" (trailing separators,
// "." and ".." stay). A path whose ".." elements climb above its mount
// point, a path cut off by a NUL byte, and a path longer than 32,767 bytes
// are none.
//
// A line that begins with "{" or "[" and is one JSON document by itself (a
// JSON Lines record) changes only inside its strings: each string's text
// goes through this same rule, and what it changes is written back with
// JSON escapes; every other byte stays as the tool wrote it. A NUL byte
// ends the rule: from there on the bytes pass unchanged.
//
//   textTranslation t;
//   startTextTranslation(t, mappings);
//   for each piece: translateText(t, piece, toWrite); write toWrite; textWritten(t);
//   at the end: finishTextTranslation(t, toWrite); write toWrite
//
// Bytes are handed out as soon as they can no longer belong to a container
// path or to a line that may still be one JSON document: what is held is at
// most a path whose end has not come (up to 32,768 bytes, a few more behind
// "file:"; a longer one is no path) or one line that begins with "{" or "[".
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "paths/path_mapping.h"

namespace tarq {

struct textTranslationState;  // private to text_translation.cpp

struct textTranslation {
  std::unique_ptr<textTranslationState> state;

  textTranslation();
  textTranslation(textTranslation&&) noexcept;
  textTranslation& operator=(textTranslation&&) noexcept;
  ~textTranslation();
};

// Before the first piece; the mapping list must outlive the translation.
void startTextTranslation(textTranslation& t, const std::vector<pathMapping>& mappings);

// The next bytes of the stream. What is to be written now is added to
// toWrite: views of piece (whose bytes must stay in place until they are
// written) and of the translation's own memory, valid until textWritten.
void translateText(textTranslation& t, std::string_view piece, std::vector<std::string_view>& toWrite);

// The stream has ended: what is still held, translated, is added to toWrite.
void finishTextTranslation(textTranslation& t, std::vector<std::string_view>& toWrite);

// What was added to toWrite has been written: its memory is free again.
void textWritten(textTranslation& t);

}  // namespace tarq
