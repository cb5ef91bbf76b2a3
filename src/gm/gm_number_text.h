#pragma once

#include <cstdarg>
#include <cstddef>
#include <iosfwd>

#include "avatera_export.h"

// Numbers in text, read and written the same way whatever locale the host process has set: the
// decimal mark is always '.', and no digit grouping is read or written. Every reader and writer
// of the engine's text formats goes through these instead of atof, strtod, sscanf or printf,
// which follow the C locale of the process (under a decimal-comma locale, "1.5" would read as 1
// and 1.5 would be written "1,5"), and standard streams get gm_classic_numbers, since they
// follow the global C++ locale (which also groups digits: 1000 as "1.000").

// Reads the number at the start of text: [sign] digits [. digits] [(e|E) [sign] digits], where
// either the integer or the fraction digits may be missing (".5", "5."), or "inf", "infinity"
// or "nan" in any case. No blank is skipped and hexadecimal is not a number ("0x1A" reads the 0
// and stops at the x). Returns the end of the number, or text itself (value untouched) when
// none starts there. A value beyond the type's range reads as an infinity, one below its
// smallest as 0 or a subnormal, as strtod does; out_of_range, when given, tells so.
AVATERA_API const char* gm_read_number(const char* text, double& value, bool* out_of_range = nullptr);
AVATERA_API const char* gm_read_number(const char* text, float& value, bool* out_of_range = nullptr);
// The same over [text, end): the text need not be terminated.
AVATERA_API const char* gm_read_number(const char* text, const char* end, double& value,
                           bool* out_of_range = nullptr);

// True when the whole text is one number (nothing before or after it) that is finite and in
// range; value is untouched otherwise.
AVATERA_API bool gm_parse_number(const char* text, double& value);
AVATERA_API bool gm_parse_number(const char* text, float& value);

// atof without the locale: leading blanks are skipped, then the number is read; 0 when none.
AVATERA_API double gm_atof(const char* text);

// snprintf and vsnprintf with the "C" locale's numbers, whatever the process locale.
AVATERA_API int gm_snprintf(char* buffer, size_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
AVATERA_API int gm_vsnprintf(char* buffer, size_t size, const char* format, va_list args);

// The shortest text that reads back as exactly the same value ("0.1", "1e+30", "-0"); "inf",
// "-inf" and "nan" for the others. Returns the length written (at most 31 characters plus the
// terminator, so a buffer of 32 always suffices), or -1 when the buffer is too small.
AVATERA_API int gm_write_number(char* buffer, size_t size, double value);
AVATERA_API int gm_write_number(char* buffer, size_t size, float value);

// Makes a standard stream read and write numbers in the "C" locale, whatever the global C++
// locale is.
AVATERA_API void gm_classic_numbers(std::ios_base& stream);
