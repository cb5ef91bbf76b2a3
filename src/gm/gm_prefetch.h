#pragma once

// Asks for the cache line holding an address that the frame is about to read or write, for the
// objects a frame reaches through pointers (controllers, joints). In a large crowd a character's
// lines have left the caches by the time its turn comes round again, and each pointer followed
// would wait for its line alone; asking for the lines of a list together lets their fetches
// overlap. A hint only: any address, null or freed, is safe to pass.
inline void gm_prefetch(const void* address) { __builtin_prefetch(address, 0, 3); }
inline void gm_prefetch_for_write(const void* address) { __builtin_prefetch(address, 1, 3); }
