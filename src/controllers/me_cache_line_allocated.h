#pragma once

#include <cstddef>
#include <new>

#include "avatera_export.h"

// A base that makes its class's objects start on a 64-byte cache line, without raising the
// class's alignment (which would move the members of every class derived from it). A controller
// whose frame state follows its base's then touches the same few lines wherever the allocator
// puts it; unaligned, the same bytes straddle one more line three times out of four.
struct AVATERA_API MeCacheLineAllocated {
  static void* operator new(std::size_t size) {
    return ::operator new(size, std::align_val_t(kLine));
  }
  static void operator delete(void* object) { ::operator delete(object, std::align_val_t(kLine)); }

  static constexpr std::size_t kLine = 64;
};
