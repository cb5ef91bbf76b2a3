#pragma once

#include <string>

#include "avatera_export.h"

class AvAttribute;

// Pieces of the script text that attributes write into saved scenes. Saved scenes are run by
// the interpreter, so every text taken from an attribute goes out as an escaped literal.

// A double-quoted Python string literal holding the bytes of text: backslash, quote and
// control characters are escaped, UTF-8 characters pass unchanged, and a byte that is not part
// of one is written as the surrogate \udc80..\udcff, which encoding the value with Python's
// "surrogateescape" error handler turns back into the byte.
AVATERA_API std::string avScriptString(const std::string& text);

// A number in the stream's default notation (six significant digits); infinities and NaN
// become float('inf'), float('-inf') and float('nan'), which the interpreter reads back, and a
// negative zero "-0.0".
AVATERA_API std::string avScriptNumber(double value);

// Text for the rest of a "#" comment line: control bytes, and bytes that are no part of a
// UTF-8 character, are written as their escapes (\n, \r, \t, \xNN), so that no text can end
// the comment and start a statement, nor make the script unreadable.
AVATERA_API std::string avScriptComment(const std::string& text);

// The text as a Python name for a script variable: every byte that is not an ASCII letter,
// digit or "_" becomes "_", and a leading digit gets a "_" in front, so that no name can turn
// the script into other code.
AVATERA_API std::string avScriptIdentifier(const std::string& text);

// ", True" or ", False".
AVATERA_API std::string avScriptFlag(bool value);

// Whether the attribute's owner observes it; an attribute without owner counts as unobserved.
AVATERA_API bool avScriptIsObserved(const AvAttribute* attribute);

// The creation-call arguments after the value: group, priority, the read-only, locked and
// hidden flags, the description, and the closing ")\n".
AVATERA_API std::string avScriptMetadataTail(const AvAttribute* attribute);
