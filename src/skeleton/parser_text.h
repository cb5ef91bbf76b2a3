#pragma once

#include <string>
#include <vector>

// Line-based text helpers of the motion-capture readers (BVH, ASF/AMC).

// The words of a line, separated by blanks and tabs.
std::vector<std::string> parserSplitBlanks(const std::string& line);
// True when the whole text is one finite number that fits a float (hexadecimal is none).
bool parserParseNumber(const char* text, float& value);
inline bool parserParseNumber(const std::string& text, float& value) {
  return parserParseNumber(text.c_str(), value);
}
// Without leading and trailing blanks, tabs, carriage returns and line feeds.
std::string parserTrim(const std::string& s);

// Reads a number ([sign] digits [. digits] [exponent], or inf and nan) at text, as strtod does
// in the "C" locale and with the same result, but quickly for the plain decimals that motion
// files are made of; the process locale does not matter. Hexadecimal is not accepted: "0x1A"
// reads the 0 and ends at the x, so a reader that checks what follows the number refuses it.
// Returns the end of the number, or text itself when none starts there.
const char* parserReadNumber(const char* text, double& value);
