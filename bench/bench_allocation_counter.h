#pragma once

// Counts the heap allocations of the whole benchmark program, the shared library's included:
// the program's malloc family stands in front of the C library's (operator new allocates
// through malloc), and the frame pool's blocks are counted with them. Include it in one file of
// a benchmark program only, since it defines them.

#include <malloc.h>

#include <cstddef>

#include "gm/gm_frame_pool.h"

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* p);
}

namespace bench_allocations {
inline std::size_t g_count = 0;
inline long long g_live = 0;
inline long long g_peak = 0;

inline void* counted(void* p) {
  if (p) {
    g_count++;
    g_live += (long long)malloc_usable_size(p);
    if (g_live > g_peak) g_peak = g_live;
  }
  return p;
}

inline void uncounted(void* p) {
  if (p) g_live -= (long long)malloc_usable_size(p);
}

inline std::size_t allocations() { return g_count + GmFramePool::blocksHandedOut(); }

// Heap allocations made since it was constructed, the frame pool's blocks included.
class Scope {
 public:
  Scope() : _count(allocations()) {}
  std::size_t count() const { return allocations() - _count; }

 private:
  std::size_t _count;
};

// The most bytes live at once since it was constructed, above what was live then.
class PeakScope {
 public:
  PeakScope() : _base(g_live) { g_peak = g_live; }
  long long peak() const { return g_peak - _base; }

 private:
  long long _base;
};
}  // namespace bench_allocations

extern "C" {
void* malloc(size_t size) { return bench_allocations::counted(__libc_malloc(size)); }
void* calloc(size_t count, size_t size) {
  return bench_allocations::counted(__libc_calloc(count, size));
}
void* realloc(void* p, size_t size) {
  bench_allocations::uncounted(p);
  return bench_allocations::counted(__libc_realloc(p, size));
}
void* memalign(size_t alignment, size_t size) {
  return bench_allocations::counted(__libc_memalign(alignment, size));
}
void* aligned_alloc(size_t alignment, size_t size) {
  return bench_allocations::counted(__libc_memalign(alignment, size));
}
int posix_memalign(void** out, size_t alignment, size_t size) {
  void* p = bench_allocations::counted(__libc_memalign(alignment, size));
  if (!p) return 12;  // ENOMEM
  *out = p;
  return 0;
}
void free(void* p) {
  bench_allocations::uncounted(p);
  __libc_free(p);
}
}
