#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "avatera_export.h"

// Line-based text helpers of the motion-capture readers (BVH, ASF/AMC).

// The first words of a line (all of them unless maxWords is given), separated by blanks and
// tabs. A reader that needs a few words of a line asks for those only: splitting a 100 MB line
// whole costs some thirty bytes per byte.
AVATERA_API std::vector<std::string> parserSplitBlanks(const std::string& line,
                                           size_t maxWords = static_cast<size_t>(-1));

// The words of a line one at a time, in place: for lists of any length.
class AVATERA_API ParserWords {
 public:
  explicit ParserWords(std::string_view line) : _line(line) {}
  // False after the last word.
  bool next(std::string_view& word);

 private:
  std::string_view _line;
  size_t _at = 0;
};
// True when the whole text is one finite number that fits a float (hexadecimal is none).
AVATERA_API bool parserParseNumber(const char* text, float& value);
inline bool parserParseNumber(const std::string& text, float& value) {
  return parserParseNumber(text.c_str(), value);
}
// Without leading and trailing blanks, tabs, carriage returns and line feeds.
AVATERA_API std::string parserTrim(const std::string& s);

// Reads a number ([sign] digits [. digits] [exponent], or inf and nan) at text, as strtod does
// in the "C" locale and with the same result, but quickly for the plain decimals that motion
// files are made of; the process locale does not matter. Hexadecimal is not accepted: "0x1A"
// reads the 0 and ends at the x, so a reader that checks what follows the number refuses it.
// Returns the end of the number, or text itself when none starts there.
AVATERA_API const char* parserReadNumber(const char* text, double& value);
