#pragma once

#include <atomic>
#include <cstdlib>
#include <new>

// Every heap allocation of the process, the library's included, goes through these, so that a
// benchmark can report how many a call makes. Include it in one file of a benchmark program.
namespace {
std::atomic<long> g_allocations{0};
}

// Out of line: inlined into a new-expression, the free() below looks to the compiler like a
// mismatch with the allocation it pairs.
__attribute__((noinline)) void* operator new(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
__attribute__((noinline)) void* operator new[](std::size_t size) { return operator new(size); }
__attribute__((noinline)) void operator delete(void* p) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete[](void* p) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete(void* p, std::size_t) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
