#pragma once

#include <cstddef>
#include <new>

#include "avatera_export.h"

// Memory for the objects every frame walks: joints, controllers and their per-frame blocks.
//
// A crowd walks a few hundred cache lines of each of its characters every frame, spread over a
// heap far larger than the caches' page tables reach: beyond a few hundred characters the walk
// pays a page-table miss for most of its lines. The pool takes these objects out of the general
// heap into chunks of its own, each on its own 2 MiB-aligned mapping, and once it holds more than
// a small crowd's worth it asks the kernel to back its chunks with huge pages, so that the whole
// crowd's frame state is reached through a few dozen translations. A small scene stays on normal
// pages and pays no more memory than the heap would.
//
// Blocks of more than 48 bytes are 64-byte aligned and whole lines; smaller ones are whole
// 16-byte grains on a 16-byte boundary, packed as the C heap packs them, so that small blocks
// made one after another share lines. A freed block goes on a free list of its size and is
// reused by the next block of that size, so a steady scene takes no more from the system. The
// pool never gives chunks back (like the C heap's arenas). Blocks larger than kLargestBlock go
// to the general heap.
//
// Builds with AddressSanitizer, and any process started with AVATERA_FRAME_POOL=off, use the
// general heap for every block: the sanitizer then sees each object on its own, and memory
// traces map each block to the code that allocated it.
class AVATERA_API GmFramePool {
 public:
  static constexpr std::size_t kLine = 64;
  static constexpr std::size_t kLargestBlock = 8192;

  // A block of at least `bytes` bytes, on a 64-byte boundary above 48 bytes and a 16-byte one
  // up to 48; throws std::bad_alloc as new does.
  static void* allocate(std::size_t bytes);
  // Gives back a block from allocate(bytes) with the same `bytes`.
  static void release(void* block, std::size_t bytes) noexcept;

  // Whether a block from allocate(held) also holds `bytes`: both take the same block.
  static bool sameBlock(std::size_t held, std::size_t bytes);

  // A block of whole 16-byte grains on a 16-byte boundary at any size, packed with its
  // neighbours: for arrays of plain values, whose lines a frame reads from the first one on, so
  // that a line left over at the end of one serves the start of the next.
  static void* allocatePacked(std::size_t bytes);
  static void releasePacked(void* block, std::size_t bytes) noexcept;
  static bool samePackedBlock(std::size_t held, std::size_t bytes);

  // The bytes of the blocks handed out and not given back, each at its block's size (0 while
  // the pool uses the general heap): what a count of the heap's live bytes adds for the objects
  // it holds.
  static std::size_t bytesInUse();
  // The bytes the pool has taken from the system for its chunks' blocks so far, free ones and
  // the tails of full chunks included (0 while it uses the general heap).
  static std::size_t bytesTaken();
  // Blocks handed out from the pool's chunks so far: what an allocation count adds.
  static std::size_t blocksHandedOut();
  // Whether the pool keeps its blocks in chunks of its own (false: the general heap).
  static bool enabled();
  // Whether the pool has asked for huge pages for its chunks.
  static bool hugePagesRequested();
};

// A base that puts its class's objects in the frame pool, from the start of a 64-byte line (for
// objects of more than 48 bytes), without raising the class's alignment (which would move the
// members of every class derived from it). Deletion needs the object's own size, so a class
// derived from it is deleted through its own type or through a base with a virtual destructor.
struct AVATERA_API GmFramePooled {
  static void* operator new(std::size_t size) { return GmFramePool::allocate(size); }
  static void* operator new(std::size_t size, std::align_val_t alignment) {
    if (std::size_t(alignment) > GmFramePool::kLine) return ::operator new(size, alignment);
    return GmFramePool::allocate(lineBlockFor(size, alignment));
  }
  static void operator delete(void* object, std::size_t size) noexcept {
    GmFramePool::release(object, size);
  }
  static void operator delete(void* object, std::size_t size,
                              std::align_val_t alignment) noexcept {
    if (std::size_t(alignment) > GmFramePool::kLine)
      return ::operator delete(object, size, alignment);
    GmFramePool::release(object, lineBlockFor(size, alignment));
  }

 private:
  // An object aligned beyond 16 bytes takes a whole line at least, which is 64-byte aligned.
  static std::size_t lineBlockFor(std::size_t size, std::align_val_t alignment) {
    return std::size_t(alignment) > 16 && size < GmFramePool::kLine ? GmFramePool::kLine : size;
  }
};

// A standard allocator over the frame pool, for the containers a frame walks.
template <class T>
struct GmFramePoolAllocator {
  static_assert(alignof(T) <= 16, "the frame pool aligns blocks under a line to 16 bytes");
  using value_type = T;

  GmFramePoolAllocator() noexcept = default;
  template <class U>
  GmFramePoolAllocator(const GmFramePoolAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) {
    if (n > std::size_t(-1) / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(GmFramePool::allocate(n * sizeof(T)));
  }
  void deallocate(T* block, std::size_t n) noexcept { GmFramePool::release(block, n * sizeof(T)); }

  template <class U>
  bool operator==(const GmFramePoolAllocator<U>&) const noexcept {
    return true;
  }
  template <class U>
  bool operator!=(const GmFramePoolAllocator<U>&) const noexcept {
    return false;
  }
};
