#pragma once

#include <string>

// Strict numbers for command handlers. The whole word must be one decimal number written the
// way the C locale writes it, whatever locale the host has set: an optional sign, digits with
// an optional point and exponent for the real forms. Blanks, trailing text, hexadecimal,
// infinities, NaN and values outside the type's range are refused. On failure the value is left
// as it was, so a handler can log the word and return -1 without having changed anything.
bool gmParseArgInt(const char* word, int& value);
bool gmParseArgFloat(const char* word, float& value);
bool gmParseArgDouble(const char* word, double& value);

inline bool gmParseArgInt(const std::string& word, int& value) {
  return gmParseArgInt(word.c_str(), value);
}
inline bool gmParseArgFloat(const std::string& word, float& value) {
  return gmParseArgFloat(word.c_str(), value);
}
inline bool gmParseArgDouble(const std::string& word, double& value) {
  return gmParseArgDouble(word.c_str(), value);
}
