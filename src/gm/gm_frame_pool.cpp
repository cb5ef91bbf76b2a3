#include "gm/gm_frame_pool.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

constexpr std::size_t kChunkBytes = std::size_t(2) << 20;
constexpr std::size_t kSizes = GmFramePool::kLargestBlock / GmFramePool::kLine;
// Below this the frame state of a scene fits the reach of normal pages' translations, and a
// huge page would hold memory the scene never uses.
constexpr std::size_t kHugePagesFrom = std::size_t(4) << 20;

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

  void* allocate(std::size_t lines) {
    std::lock_guard<std::mutex> lock(_mutex);
    ++_handed_out;
    _in_use += lines * GmFramePool::kLine;
    FreeBlock*& head = _free[lines - 1];
    if (head) {
      FreeBlock* block = head;
      head = block->next;
      return block;
    }
    const std::size_t bytes = lines * GmFramePool::kLine;
    if (std::size_t(_end - _next) < bytes) {
      _taken += std::size_t(_end - _next);
      if (!newChunk()) return nullptr;
      _taken += GmFramePool::kLine;
    }
    void* block = _next;
    _next += bytes;
    _taken += bytes;
    if (!_huge && _taken >= kHugePagesFrom) requestHugePages();
    return block;
  }

  void release(void* block, std::size_t lines) {
    std::lock_guard<std::mutex> lock(_mutex);
    _in_use -= lines * GmFramePool::kLine;
    auto* freed = static_cast<FreeBlock*>(block);
    freed->next = _free[lines - 1];
    _free[lines - 1] = freed;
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
    char* start;
    Chunk* previous;
  };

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
    chunk->start = start;
    chunk->previous = _chunks;
    _chunks = chunk;
    _next = start + GmFramePool::kLine;
    _end = end;
    return true;
  }

  // Chunks already written keep their normal pages until the kernel gathers them; every chunk
  // from here on is backed by huge pages as it is first touched.
  void requestHugePages() {
    _huge = true;
    for (Chunk* chunk = _chunks; chunk; chunk = chunk->previous)
      madvise(chunk->start, kChunkBytes, MADV_HUGEPAGE);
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

std::size_t linesOf(std::size_t bytes) {
  return bytes == 0 ? 1 : (bytes + GmFramePool::kLine - 1) / GmFramePool::kLine;
}

bool pooled(std::size_t bytes) { return bytes <= GmFramePool::kLargestBlock && pool().enabled(); }

}  // namespace

void* GmFramePool::allocate(std::size_t bytes) {
  if (!pooled(bytes)) return ::operator new(bytes, std::align_val_t(kLine));
  void* block = pool().allocate(linesOf(bytes));
  if (!block) throw std::bad_alloc();
  return block;
}

void GmFramePool::release(void* block, std::size_t bytes) noexcept {
  if (!block) return;
  if (pooled(bytes))
    pool().release(block, linesOf(bytes));
  else
    ::operator delete(block, bytes, std::align_val_t(kLine));
}

bool GmFramePool::sameBlock(std::size_t held, std::size_t bytes) {
  return pooled(held) && pooled(bytes) && linesOf(held) == linesOf(bytes);
}

std::size_t GmFramePool::bytesTaken() { return pool().enabled() ? pool().taken() : 0; }

std::size_t GmFramePool::bytesInUse() { return pool().enabled() ? pool().inUse() : 0; }

std::size_t GmFramePool::blocksHandedOut() { return pool().enabled() ? pool().handedOut() : 0; }

bool GmFramePool::enabled() { return pool().enabled(); }

bool GmFramePool::hugePagesRequested() { return pool().enabled() && pool().huge(); }
