#pragma once

#include <cstddef>
#include <cstdio>
#include <istream>

#include "avatera_export.h"

// Editors on some systems start a UTF-8 text file with the byte-order mark EF BB BF. Every text
// reader skips it at the start of its input, so that such a file reads as the same file without
// it; anywhere else the bytes are left to the reader.

// Moves past a mark at the stream's current place; anything else is left unread. True when
// one was skipped.
AVATERA_API bool gmSkipByteOrderMark(std::istream& in);
AVATERA_API bool gmSkipByteOrderMark(FILE* file);
// The number of bytes of a mark at the start of text (0 or 3); size is the text's length.
AVATERA_API size_t gmByteOrderMarkLength(const char* text, size_t size);
