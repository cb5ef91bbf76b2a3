#pragma once

#include "avatera_export.h"

// Reports "GM_ASSERT failure in <file>::<line> !" through gm_console's fatal error, which ends
// the process with exit status 1.
[[noreturn]] AVATERA_API void gm_assert_failure(const char* file, int line);

#define GM_ASSERT(condition) \
  do { \
    if (!(condition)) gm_assert_failure(__FILE__, __LINE__); \
  } while (0)
