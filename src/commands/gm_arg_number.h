#pragma once

#include <string>

#include "avatera_export.h"

class gmArgBuffer;

// Strict numbers for command handlers. The whole word must be one decimal number written the
// way the C locale writes it, whatever locale the host has set: an optional sign, digits with
// an optional point and exponent for the real forms. Blanks, trailing text, hexadecimal,
// infinities, NaN and values outside the type's range are refused. On failure the value is left
// as it was, so a handler can log the word and return -1 without having changed anything.
AVATERA_API bool gmParseArgInt(const char* word, int& value);
AVATERA_API bool gmParseArgFloat(const char* word, float& value);
AVATERA_API bool gmParseArgDouble(const char* word, double& value);

inline bool gmParseArgInt(const std::string& word, int& value) {
  return gmParseArgInt(word.c_str(), value);
}
inline bool gmParseArgFloat(const std::string& word, float& value) {
  return gmParseArgFloat(word.c_str(), value);
}
inline bool gmParseArgDouble(const std::string& word, double& value) {
  return gmParseArgDouble(word.c_str(), value);
}

// The whole number a word starts with, as a stream extraction reads it: an optional sign and
// digits, whatever follows ignored ("3abc" gives 3). False for a word that starts otherwise or
// whose number lies outside the int range; the value is then left as it was.
AVATERA_API bool gmParseArgLeadingInt(const char* word, int& value);
inline bool gmParseArgLeadingInt(const std::string& word, int& value) {
  return gmParseArgLeadingInt(word.c_str(), value);
}

// Read the next word of the arguments as a strict number. A missing word or one that is no
// number logs "<context> ERR: <what> '<word>' is not a number." ("... a whole number." for the
// int) and fails with the value left as it was.
AVATERA_API bool gmReadArgFloat(gmArgBuffer& args, const std::string& context, const char* what,
                                float& value);
AVATERA_API bool gmReadArgInt(gmArgBuffer& args, const std::string& context, const char* what,
                              int& value);
