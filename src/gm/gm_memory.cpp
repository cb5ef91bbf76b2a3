/*
 * Wraps the C allocator so that callers get usable memory, null for a zero size, or a fatal error,
 * and computes block sizes with an overflow check.
 */
#include "gm/gm_memory.h"

#include <cstdint>
#include <cstdlib>

#include "gm/gm_output.h"

void* gm_malloc(size_t bytes) {
  if (bytes == 0) return nullptr;
  void* p = malloc(bytes);
  if (!p) gm_console.fatal_error("out of memory allocating %zu bytes\n", bytes);
  return p;
}

void* gm_realloc(void* p, size_t bytes) {
  if (bytes == 0) {
    free(p);
    return nullptr;
  }
  void* np = realloc(p, bytes);
  if (!np) gm_console.fatal_error("out of memory allocating %zu bytes\n", bytes);
  return np;
}

size_t gm_block_bytes(int esize, int n) {
  if (esize < 0 || n < 0) gm_console.fatal_error("invalid block of %d elements of %d bytes\n", n, esize);
  // Dividing first finds the overflow without causing it; esize 0 is left out because it would
  // divide by zero.
  if (esize != 0 && size_t(n) > SIZE_MAX / size_t(esize))
    gm_console.fatal_error("out of memory allocating %d elements of %d bytes\n", n, esize);
  return size_t(esize) * size_t(n);
}
