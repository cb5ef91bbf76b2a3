/*
 * Splits lines into words, trims them and reads numbers for the motion-capture readers.
 * ParserWords walks a line in place and parserSplitBlanks copies its words out; parserReadNumber
 * converts plain decimals itself and leaves other forms to the toolkit.
 */
#include "skeleton/parser_text.h"

#include <cstdint>

#include "gm/gm_number_text.h"

bool ParserWords::next(std::string_view& word) {
  while (_at < _line.size() && (_line[_at] == ' ' || _line[_at] == '\t')) _at++;
  const size_t begin = _at;
  while (_at < _line.size() && _line[_at] != ' ' && _line[_at] != '\t') _at++;
  // A view into the line, valid only as long as the line's text; after the last word it is empty.
  word = _line.substr(begin, _at - begin);
  return _at > begin;
}

std::vector<std::string> parserSplitBlanks(const std::string& line, size_t maxWords) {
  std::vector<std::string> tokens;
  ParserWords words(line);
  std::string_view word;
  while (tokens.size() < maxWords && words.next(word)) tokens.emplace_back(word);
  return tokens;
}

bool parserParseNumber(const char* text, float& value) { return gm_parse_number(text, value); }

std::string parserTrim(const std::string& s) {
  const size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return std::string();
  const size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

const char* parserReadNumber(const char* text, double& value) {
  // Up to 19 digits fit a 64-bit integer, and dividing an integer below 2^53 by an exact power
  // of ten (up to 10^22) rounds correctly: strtod's result. Everything else goes to the
  // toolkit's reader, which gives strtod's result in the "C" locale.
  static const double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  const char* p = text;
  const bool negative = *p == '-';
  if (*p == '-' || *p == '+') p++;
  uint64_t mantissa = 0;
  int digits = 0, fraction = 0;
  while (*p >= '0' && *p <= '9') {
    // Past 19 digits this may wrap around, which is defined for unsigned integers; the digit count
    // then rejects the result below.
    mantissa = mantissa * 10 + uint64_t(*p++ - '0');
    digits++;
  }
  if (*p == '.') {
    p++;
    while (*p >= '0' && *p <= '9') {
      mantissa = mantissa * 10 + uint64_t(*p++ - '0');
      digits++;
      fraction++;
    }
  }
  // No digits at all, as in "inf" or an empty text, also takes the slow path.
  const bool plain = digits > 0 && digits <= 19 && fraction <= 22 && *p != 'e' && *p != 'E' &&
                     mantissa < (uint64_t(1) << 53);
  if (!plain) return gm_read_number(text, value);
  // "-12.50" gives mantissa 1250 and fraction 2, so 1250 / 100 = 12.5, then -12.5. Negating the
  // double keeps the sign of "-0".
  value = double(mantissa) / kPowersOfTen[fraction];
  if (negative) value = -value;
  return p;
}
