/*
 * Passes a failed check's location to gm_console.fatal_error, which must not return because
 * gm_assert_failure is declared noreturn.
 */
#include "gm/gm_assert.h"

#include "gm/gm_output.h"

void gm_assert_failure(const char* file, int line) {
  gm_console.fatal_error("GM_ASSERT failure in %s::%d !\n", file, line);
}
