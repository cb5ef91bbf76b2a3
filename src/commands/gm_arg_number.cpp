#include "commands/gm_arg_number.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>

#include "commands/gm_arg_buffer.h"
#include "gm/gm_number_text.h"
#include "gm/kcom_log.h"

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

bool gmParseArgLeadingInt(const char* word, int& value) {
  if (!word) return false;
  const char* begin = word;
  const char* digits = (*begin == '+' || *begin == '-') ? begin + 1 : begin;
  const char* end = digits;
  while (*end >= '0' && *end <= '9') end++;
  if (end == digits) return false;
  // from_chars takes the minus sign but not the plus.
  if (*begin == '+') begin++;
  int parsed = 0;
  const std::from_chars_result result = std::from_chars(begin, end, parsed, 10);
  if (result.ec != std::errc() || result.ptr != end) return false;
  value = parsed;
  return true;
}

bool gmReadArgFloat(gmArgBuffer& args, const std::string& context, const char* what, float& value) {
  const char* word = args.read_token();
  if (gmParseArgFloat(word, value)) return true;
  LOG("%s ERR: %s '%s' is not a number.", context.c_str(), what, word);
  return false;
}

bool gmReadArgInt(gmArgBuffer& args, const std::string& context, const char* what, int& value) {
  const char* word = args.read_token();
  if (gmParseArgInt(word, value)) return true;
  LOG("%s ERR: %s '%s' is not a whole number.", context.c_str(), what, word);
  return false;
}
