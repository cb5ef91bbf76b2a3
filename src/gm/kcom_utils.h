#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "avatera_export.h"

namespace kcom {

// printf-style formatting of any length up to 65408 characters (longer text is cut there).
AVATERA_API std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
AVATERA_API std::string FormatV(const char* format, va_list args);

// atof/atoi of the text: 0 for text that is not a number.
AVATERA_API float ToFloat(const std::string& s);
AVATERA_API double ToDouble(const std::string& s);
AVATERA_API int ToInt(const std::string& s);

AVATERA_API bool EndsWith(const std::string& s, const std::string& suffix);

// Narrow text is UTF-8 on this platform. Invalid bytes become U+FFFD; wide characters that are
// no Unicode scalar value are written as U+FFFD.
AVATERA_API std::wstring ToWString(const std::string& s);
AVATERA_API std::string ToString(const std::wstring& s);
AVATERA_API std::wstring Utf8ToWString(const std::string& s);
// One UTF-8 sequence at s (n > 0 bytes): its length, with its code point in cp; 0 when the
// bytes there are not valid UTF-8 (overlong, surrogate, above U+10FFFF, cut short), with skip
// set to the bytes the malformed sequence covers.
AVATERA_API size_t DecodeUtf8Sequence(const char* s, size_t n, uint32_t& cp, size_t& skip);

// Splits at the later of the last '\' and the last '/'. Without a separator the whole path is
// the file name and the directory is empty.
AVATERA_API void SplitPath(const std::string& path, std::string& directory, std::string& filename);

// Appends every maximal run of characters not in delimiters; produces no empty tokens.
AVATERA_API void Tokenize(const std::string& text, std::vector<std::string>& tokens,
              const std::string& delimiters = " ");
AVATERA_API std::vector<std::string> Tokenize(const std::string& text, const std::string& delimiters);

// Current wall-clock time since 1970 as whole seconds and nanoseconds.
AVATERA_API void CurrentTimeSpec(long& seconds, long& nanoseconds);

}  // namespace kcom
