/*
 * Resizes, shifts and copies the raw blocks behind GmBuffer. Every change of size goes through
 * resized, which keeps, replaces or releases a frame pool block, and the caller's size is updated
 * alongside. That count must stay exact, because the block's byte length is recomputed from it
 * when the block is released.
 */
#include "gm/gm_buffer.h"

#include <cstring>
#include <new>

#include "gm/gm_frame_pool.h"
#include "gm/gm_memory.h"
#include "gm/gm_output.h"

namespace {

// The blocks live in the frame pool: the per-frame value vectors are walked every frame.
void* resized(void* buf, size_t held, size_t bytes) {
  if (bytes == 0) {
    if (buf) GmFramePool::releasePacked(buf, held);
    return nullptr;
  }
  if (buf && GmFramePool::samePackedBlock(held, bytes)) return buf;
  void* fresh = nullptr;
  try {
    fresh = GmFramePool::allocatePacked(bytes);
  } catch (const std::bad_alloc&) {
    // As every block of the toolkit's raw containers: the process cannot go on without it.
    gm_console.fatal_error("out of memory allocating %zu bytes\n", bytes);
  }
  if (buf) {
    // Copies the shorter length, so growing does not read past the old block and shrinking does
    // not write past the new one.
    memcpy(fresh, buf, held < bytes ? held : bytes);
    GmFramePool::releasePacked(buf, held);
  }
  return fresh;
}

}  // namespace

void* gm_buffer_size(void* buf, int esize, int& size, int n) {
  if (n == size) return buf;
  if (n < 0) n = 0;
  void* const block = resized(buf, gm_block_bytes(esize, size), gm_block_bytes(esize, n));
  size = n;
  return block;
}

void* gm_buffer_insert(void* buf, int esize, int& size, int i, int n) {
  if (n <= 0) return buf;
  int old_size = size;
  // The block must grow before the tail is shifted, or the move would run past its end.
  buf = resized(buf, gm_block_bytes(esize, old_size), gm_block_bytes(esize, old_size + n));
  size = old_size + n;
  if (i < old_size) {
    char* b = static_cast<char*>(buf);
    memmove(b + size_t(i + n) * esize, b + size_t(i) * esize, gm_block_bytes(esize, old_size - i));
  }
  return buf;
}

void* gm_buffer_remove(void* buf, int esize, int& size, int i, int n) {
  if (n <= 0) return buf;
  // The tail closes the gap before shrinking, which would otherwise cut it off. Removing 2 at
  // index 1 from 5 elements moves the last 2 down to index 1.
  if (i < size - n) {
    char* b = static_cast<char*>(buf);
    memmove(b + size_t(i) * esize, b + size_t(i + n) * esize, gm_block_bytes(esize, size - n - i));
  }
  return gm_buffer_size(buf, esize, size, size - n);
}

void* gm_buffer_copy(void* buf, int esize, int& size, const void* src, int srcsize) {
  if (buf == src) return buf;
  if (srcsize != size) buf = gm_buffer_size(buf, esize, size, srcsize);
  if (buf && src) memcpy(buf, src, gm_block_bytes(esize, size));
  return buf;
}
