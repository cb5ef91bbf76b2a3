#include "gm/gm_frame_pool.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

constexpr std::size_t kChunkBytes = std::size_t(2) << 20;
constexpr std::size_t kGrain = 16;
// Blocks under a line are whole 16-byte grains (1, 2 or 3), packed one after another as the C
// heap packs them, so that small blocks made together share lines; the rest are whole lines.
constexpr std::size_t kSmallSizes = GmFramePool::kLine / kGrain - 1;
constexpr std::size_t kLargestSmall = kSmallSizes * kGrain;
constexpr std::size_t kLineSizes = GmFramePool::kLargestBlock / GmFramePool::kLine;
// Packed blocks are whole grains at any size; under a line they share the small blocks' sizes.
constexpr std::size_t kPackedSizes = GmFramePool::kLargestBlock / kGrain;
constexpr std::size_t kSizes = kSmallSizes + kLineSizes + kPackedSizes;
// Below this the frame state of a scene fits the reach of normal pages' translations, and a
// huge page would hold memory the scene never uses.
constexpr std::size_t kHugePagesFrom = std::size_t(4) << 20;

#ifdef MADV_COLLAPSE
constexpr int kCollapse = MADV_COLLAPSE;
#else
constexpr int kCollapse = 25;  // Linux 6.1's value; older kernels refuse it
#endif

struct FreeBlock {
  FreeBlock* next;
};

bool sanitized() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return true;
#else
  return false;
#endif
#else
  return false;
#endif
}

class Pool {
 public:
  Pool() {
    const char* setting = std::getenv("AVATERA_FRAME_POOL");
    _enabled = !sanitized() && !(setting && std::strcmp(setting, "off") == 0);
  }

  bool enabled() const { return _enabled; }

  void* allocate(std::size_t size_class, std::size_t bytes) {
    std::lock_guard<std::mutex> lock(_mutex);
    FreeBlock*& head = _free[size_class];
    if (head) {
      FreeBlock* block = head;
      head = block->next;
      handOut(bytes);
      return block;
    }
    const std::size_t alignment = size_class >= kSmallSizes && size_class < kSmallSizes + kLineSizes
                                      ? GmFramePool::kLine
                                      : kGrain;
    const std::size_t skip = std::size_t(-reinterpret_cast<std::uintptr_t>(_next) % alignment);
    if (std::size_t(_end - _next) < skip + bytes) {
      _taken += std::size_t(_end - _next);
      _next = _end;
      if (!newChunk()) return nullptr;
      _taken += GmFramePool::kLine;
    } else {
      _next += skip;
      _taken += skip;
    }
    void* block = _next;
    _next += bytes;
    _taken += bytes;
    if (!_huge && _taken >= kHugePagesFrom) requestHugePages();
    handOut(bytes);
    return block;
  }

  void release(void* block, std::size_t size_class, std::size_t bytes) {
    std::lock_guard<std::mutex> lock(_mutex);
    _in_use -= bytes;
    auto* freed = static_cast<FreeBlock*>(block);
    freed->next = _free[size_class];
    _free[size_class] = freed;
  }

  std::size_t taken() {
    std::lock_guard<std::mutex> lock(_mutex);
    return _taken;
  }

  std::size_t inUse() {
    std::lock_guard<std::mutex> lock(_mutex);
    return _in_use;
  }

  std::size_t handedOut() {
    std::lock_guard<std::mutex> lock(_mutex);
    return _handed_out;
  }

  bool huge() {
    std::lock_guard<std::mutex> lock(_mutex);
    return _huge;
  }

 private:
  struct Chunk {
    Chunk* previous;
  };

  void handOut(std::size_t bytes) {
    ++_handed_out;
    _in_use += bytes;
  }

  // A fresh chunk on a 2 MiB boundary, so that a huge page can back it whole. The tail of the
  // chunk left is not worth a block of the size asked for; blocks never straddle chunks.
  bool newChunk() {
    const std::size_t mapped = 2 * kChunkBytes;
    void* raw = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return false;
    char* const first = static_cast<char*>(raw);
    const auto address = reinterpret_cast<std::uintptr_t>(first);
    char* const start = first + ((kChunkBytes - address % kChunkBytes) % kChunkBytes);
    if (start > first) munmap(first, std::size_t(start - first));
    char* const end = start + kChunkBytes;
    if (end < first + mapped) munmap(end, std::size_t(first + mapped - end));
    if (_huge) madvise(start, kChunkBytes, MADV_HUGEPAGE);
    // The chunk's record is its own first line, so the pool's book-keeping needs no heap.
    auto* chunk = reinterpret_cast<Chunk*>(start);
    chunk->previous = _chunks;
    _chunks = chunk;
    _next = start + GmFramePool::kLine;
    _end = end;
    return true;
  }

  // Every chunk from here on is backed by huge pages as it is first touched; the chunks already
  // written are gathered into huge pages now (where the kernel can), not whenever its background
  // scan comes by. Both are requests: a kernel without them keeps normal pages.
  void requestHugePages() {
    _huge = true;
    for (Chunk* chunk = _chunks; chunk; chunk = chunk->previous) {
      madvise(chunk, kChunkBytes, MADV_HUGEPAGE);
      madvise(chunk, kChunkBytes, kCollapse);
    }
  }

  std::mutex _mutex;
  bool _enabled = true;
  bool _huge = false;
  FreeBlock* _free[kSizes] = {};
  Chunk* _chunks = nullptr;
  char* _next = nullptr;
  char* _end = nullptr;
  std::size_t _taken = 0;
  std::size_t _handed_out = 0;
  std::size_t _in_use = 0;
};

// Never destroyed: objects in the pool may be freed by other statics' destructors at exit.
Pool& pool() {
  static Pool* const instance = new Pool;
  return *instance;
}

// A block's size class and its bytes: grains under a line, whole lines from a line on.
struct SizeClass {
  std::size_t index;
  std::size_t bytes;
};

SizeClass sizeClassOf(std::size_t bytes) {
  if (bytes <= kLargestSmall) {
    const std::size_t grains = bytes == 0 ? 1 : (bytes + kGrain - 1) / kGrain;
    return {grains - 1, grains * kGrain};
  }
  const std::size_t lines = (bytes + GmFramePool::kLine - 1) / GmFramePool::kLine;
  return {kSmallSizes + lines - 1, lines * GmFramePool::kLine};
}

SizeClass packedClassOf(std::size_t bytes) {
  if (bytes <= kLargestSmall) return sizeClassOf(bytes);
  const std::size_t grains = (bytes + kGrain - 1) / kGrain;
  return {kSmallSizes + kLineSizes + grains - 1, grains * kGrain};
}

bool pooled(std::size_t bytes) { return bytes <= GmFramePool::kLargestBlock && pool().enabled(); }

// Blocks of whole lines, or packed grains at any size.
enum class Layout { Lines, Packed };

SizeClass classOf(Layout layout, std::size_t bytes) {
  return layout == Layout::Lines ? sizeClassOf(bytes) : packedClassOf(bytes);
}

// Off the pool, a block of whole lines past the small sizes still starts a line.
bool lineAligned(Layout layout, std::size_t bytes) {
  return layout == Layout::Lines && bytes > kLargestSmall;
}

void* allocateIn(Layout layout, std::size_t bytes) {
  void* block = nullptr;
  if (pooled(bytes)) {
    const SizeClass size_class = classOf(layout, bytes);
    block = pool().allocate(size_class.index, size_class.bytes);
  } else if (lineAligned(layout, bytes)) {
    // Without throwing inside the allocator: a sanitizer's new ends the process on failure.
    block = ::operator new(bytes, std::align_val_t(GmFramePool::kLine), std::nothrow);
  } else {
    block = ::operator new(bytes, std::nothrow);
  }
  if (!block) throw std::bad_alloc();
  return block;
}

void releaseIn(Layout layout, void* block, std::size_t bytes) noexcept {
  if (!block) return;
  if (pooled(bytes)) {
    const SizeClass size_class = classOf(layout, bytes);
    pool().release(block, size_class.index, size_class.bytes);
  } else if (lineAligned(layout, bytes)) {
    ::operator delete(block, bytes, std::align_val_t(GmFramePool::kLine));
  } else {
    ::operator delete(block, bytes);
  }
}

bool sameIn(Layout layout, std::size_t held, std::size_t bytes) {
  return pooled(held) && pooled(bytes) &&
         classOf(layout, held).index == classOf(layout, bytes).index;
}

}  // namespace

void* GmFramePool::allocate(std::size_t bytes) { return allocateIn(Layout::Lines, bytes); }

void GmFramePool::release(void* block, std::size_t bytes) noexcept {
  releaseIn(Layout::Lines, block, bytes);
}

bool GmFramePool::sameBlock(std::size_t held, std::size_t bytes) {
  return sameIn(Layout::Lines, held, bytes);
}

void* GmFramePool::allocatePacked(std::size_t bytes) { return allocateIn(Layout::Packed, bytes); }

void GmFramePool::releasePacked(void* block, std::size_t bytes) noexcept {
  releaseIn(Layout::Packed, block, bytes);
}

bool GmFramePool::samePackedBlock(std::size_t held, std::size_t bytes) {
  return sameIn(Layout::Packed, held, bytes);
}

std::size_t GmFramePool::bytesTaken() { return pool().taken(); }

std::size_t GmFramePool::bytesInUse() { return pool().inUse(); }

std::size_t GmFramePool::blocksHandedOut() { return pool().handedOut(); }

bool GmFramePool::enabled() { return pool().enabled(); }

bool GmFramePool::hugePagesRequested() { return pool().huge(); }
