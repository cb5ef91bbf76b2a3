#pragma once

#include <cstdio>

#include "avatera_export.h"

class GmInput;
class GmOutput;

// Number reading and writing shared by the skeleton-layer text formats.

// The next number (leading signs allowed); false, with value untouched and the token left in the
// input, when the next token is not a number. A number beyond the range of the value's type is
// read and refused (false, value untouched): it would become an infinity no writer reads back.
AVATERA_API bool sk_read_number(GmInput& in, float& value);
AVATERA_API bool sk_read_number(GmInput& in, double& value);

// The next number straight from a file, blanks skipped: what fscanf's "%f" reads of a plain
// decimal ([sign] digits [. digits] [exponent]), whatever the process locale. False when none
// is there.
AVATERA_API bool sk_scan_number(FILE* file, float& value);

// To a file: "%d" for whole numbers, "%f" otherwise; to any other target the output's own
// float format.
AVATERA_API void sk_write_number(GmOutput& out, float value);
