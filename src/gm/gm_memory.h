#pragma once

#include <cstddef>

#include "avatera_export.h"

// malloc/realloc for the toolkit's raw containers. An exhausted allocator ends the process
// through gm_console's fatal error ("out of memory") instead of handing back null for the
// caller to write through. A zero size frees the block and gives null.
AVATERA_API void* gm_malloc(size_t bytes);
AVATERA_API void* gm_realloc(void* p, size_t bytes);

// Byte size of n elements of esize bytes; fatal when it does not fit in size_t or n < 0.
AVATERA_API size_t gm_block_bytes(int esize, int n);
