#pragma once
// The text rule: container paths in plain text become host paths, line by
// line, as the bytes arrive. A path may begin only where a word begins (the
// start of a line, after white space, after one of " ' ` ( [ { < = , : or
// right after an escape sequence such as a colour), must be one of the
// run's container paths or lie below one, and ends before white space, a
// control character, a quote, one of < > | * ? ) ] } , ; : or a final ".".
// Its host form is the one the JSON string rule writes. A line that begins
// with "{" or "[" and is one JSON document by itself is translated as a
// document (compact, members ordered) and keeps its own line ending. A NUL
// byte ends the rule: from there on the bytes pass unchanged.
//
//   textTranslation t;
//   startTextTranslation(t, mappings);
//   for each piece: translateText(t, piece, toWrite); write toWrite; textWritten(t);
//   at the end: finishTextTranslation(t, toWrite); write toWrite
//
// Bytes are handed out as soon as they can no longer belong to a container
// path or to a line that may still be one JSON document: what is held is at
// most a path whose end has not come (up to 32,768 bytes; a longer one is no
// path) or one line that begins with "{" or "[".
#include <memory>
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
