#pragma once

#include <string>

#include "avatera_export.h"

// The escaped form in which the bus carries argument texts and string properties: letters,
// digits and ! ' ( ) * - . _ stay, a blank becomes "+", every other character up to U+00FF is
// written as its UTF-8 bytes, each "%" and two lower-case hexadecimal digits, and a larger one
// as "%u" and four digits (two such groups, a surrogate pair, above U+FFFF). The result is
// plain ASCII.
AVATERA_API std::wstring parloEscape(const std::wstring& text);

// Reads both escape forms back. Runs of "%xx" bytes and raw bytes above 127 decode together
// as UTF-8; a run that is not valid UTF-8 decodes byte by byte as Latin-1. A "%u" surrogate
// pair joins into one character. Malformed escapes ("100%", "%zz", "%u12") stay as they are,
// and "%%" is a "%" followed by an ordinary character.
AVATERA_API std::wstring parloUnescape(const std::string& text);

// The same walk into bytes: a run is kept as its raw bytes and a "%u" group gives its low byte.
AVATERA_API std::string parloUnescapeNarrow(const std::string& text);
