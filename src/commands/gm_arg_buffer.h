#pragma once

#include <string>

#include "avatera_export.h"
#include "gm/gm_arg_token.h"

// Hands out the words of one command's argument text, in place: tokens are pointers into the
// buffer's own copy of the text and stay valid until the buffer is destroyed. Words are
// separated by blanks, tabs and line breaks; a word in double quotes may hold them. A missing
// word reads as "" (never null), a missing number as 0. Numbers are read strictly, whatever the
// host's locale (gmParseArgInt, gmParseArgFloat): a word that is no number reads as 0 with a log
// line, and bad_number() tells the handler so.
class AVATERA_API gmArgBuffer {
 public:
  // A null text is an empty one.
  explicit gmArgBuffer(const char* text);
  // Copies are deep: each buffer owns its own text, read to the same position.
  gmArgBuffer(const gmArgBuffer& other);
  gmArgBuffer& operator=(const gmArgBuffer& other);
  virtual ~gmArgBuffer();

  char* read_token();
  // The rest after the current token, unsplit; every later read_token gives "".
  char* read_remainder_raw();
  // The same rest, not consumed.
  char* peek_string();
  // Tokens left after the current one (a quoted run counts as one), not consumed.
  int calc_num_tokens();

  int read_int();
  float read_float();
  double read_double();
  void read_float_vect(float* values, int count);
  void read_double_vect(double* values, int count);
  void read_token_vect(char** values, int count);

  int length() const { return _length; }
  // Whether any number read so far was a word that is no number.
  bool bad_number() const { return _badNumber; }

 private:
  char* searchStart();
  void copyFrom(const gmArgBuffer& other);
  // Logs and remembers a word read as a number that is none; an empty word is a missing number.
  void noteNumber(bool parsed, const char* word);

  int _length;
  char* _text;
  // Null before the first read; the shared empty text once the end has been reached.
  char* _readPos;
  bool _badNumber = false;
};

// Splits off the first token of text at any of the delimiter characters: returns it and leaves
// in text what follows the delimiters after it. Text made only of delimiters (or empty) gives ""
// and stays as it was.
AVATERA_API std::string popFirstToken(const std::string& delimiters, std::string& text);

// Whether the word is the keyword, ignoring the case of ASCII letters whatever the host's
// locale.
AVATERA_API bool gmArgEqualsIgnoringCase(const std::string& word, const char* keyword);
