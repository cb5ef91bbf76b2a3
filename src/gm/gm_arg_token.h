#pragma once

#include <string>

#include "avatera_export.h"

// The word as one token of a generated command line: as it is when it holds no blank, else in
// double quotes. False for a word that no token can carry: an empty one, or one holding a
// double quote or a control character (tabs and line breaks included), which could split the
// line or end it early. Every layer that writes command lines for the interpreter uses it.
AVATERA_API bool gmArgAsToken(const std::string& word, std::string& token);
