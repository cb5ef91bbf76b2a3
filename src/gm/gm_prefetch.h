#pragma once

#include <cstddef>
#include <cstdint>

// Asks for the cache line holding an address that the frame is about to read or write, for the
// objects a frame reaches through pointers (controllers, joints). In a large crowd a character's
// lines have left the caches by the time its turn comes round again, and each pointer followed
// would wait for its line alone; asking for the lines of a list together lets their fetches
// overlap. A hint only: any address, null or freed, is safe to pass.
inline void gm_prefetch(const void* address) { __builtin_prefetch(address, 0, 3); }
inline void gm_prefetch_for_write(const void* address) { __builtin_prefetch(address, 1, 3); }

// Every line of the bytes from begin on, for the arrays a frame walks whole.
template <bool ForWrite = false>
inline void gm_prefetch_range(const void* begin, std::size_t bytes) {
  const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(begin) + bytes;
  for (std::uintptr_t line = reinterpret_cast<std::uintptr_t>(begin) & ~std::uintptr_t(63);
       line < end; line += 64)
    __builtin_prefetch(reinterpret_cast<const void*>(line), ForWrite ? 1 : 0, 3);
}
