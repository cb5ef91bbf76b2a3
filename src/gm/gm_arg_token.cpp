/*
 * Scans the word byte by byte; token is written only once the whole word has passed.
 */
#include "gm/gm_arg_token.h"

bool gmArgAsToken(const std::string& word, std::string& token) {
  if (word.empty()) return false;
  bool blank = false;
  for (unsigned char c : word) {
    if (c == '"' || c < 0x20 || c == 0x7f) return false;
    blank = blank || c == ' ';
  }
  token = blank ? "\"" + word + "\"" : word;
  return true;
}
