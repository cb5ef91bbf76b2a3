#include "gm/gm_buffer.h"

#include <cstring>

#include "gm/gm_memory.h"

void* gm_buffer_size(void* buf, int esize, int& size, int n) {
  if (n == size) return buf;
  if (n < 0) n = 0;
  size = n;
  return gm_realloc(buf, gm_block_bytes(esize, n));
}

void* gm_buffer_insert(void* buf, int esize, int& size, int i, int n) {
  if (n <= 0) return buf;
  int old_size = size;
  buf = gm_realloc(buf, gm_block_bytes(esize, old_size + n));
  size = old_size + n;
  if (i < old_size) {
    char* b = static_cast<char*>(buf);
    memmove(b + size_t(i + n) * esize, b + size_t(i) * esize, gm_block_bytes(esize, old_size - i));
  }
  return buf;
}

void* gm_buffer_remove(void* buf, int esize, int& size, int i, int n) {
  if (n <= 0) return buf;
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
