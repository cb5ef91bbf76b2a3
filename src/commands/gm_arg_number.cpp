#include "commands/gm_arg_number.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>

#include "gm/gm_number_text.h"

bool gmParseArgInt(const char* word, int& value) {
  if (!word || !*word) return false;
  // from_chars takes no plus sign; one is allowed before the digits (but not before another
  // sign).
  const char* begin = word;
  if (*begin == '+' && begin[1] != '-' && begin[1] != '+') begin++;
  const char* end = word + std::strlen(word);
  int parsed = 0;
  const std::from_chars_result result = std::from_chars(begin, end, parsed, 10);
  if (result.ec != std::errc() || result.ptr != end) return false;
  value = parsed;
  return true;
}

bool gmParseArgDouble(const char* word, double& value) { return gm_parse_number(word, value); }

bool gmParseArgFloat(const char* word, float& value) {
  // Read in double precision and narrowed, as the lenient reader does, so that both give the
  // same float for the same word.
  double parsed = 0.0;
  if (!gm_parse_number(word, parsed)) return false;
  if (std::fabs(parsed) > static_cast<double>(std::numeric_limits<float>::max())) return false;
  value = static_cast<float>(parsed);
  return true;
}
