/*
 * Implements the untyped half of the growable array: GmArray<T> passes sizeof(T) as esize wherever
 * offsets or byte counts are needed, and elements are handled as raw bytes in one heap block.
 * Methods that allocate keep _size within _capacity and use a null block for capacity zero. insort
 * builds on bsearch and insert, while leave_data and take_data hand over the block without copying
 * elements.
 */
#include "gm/gm_array.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "gm/gm_assert.h"
#include "gm/gm_memory.h"
#include "gm/gm_output.h"

static inline char* element(void* data, int esize, int i) {
  return static_cast<char*>(data) + size_t(esize) * size_t(i);
}

static inline const char* element(const void* data, int esize, int i) {
  return static_cast<const char*>(data) + size_t(esize) * size_t(i);
}

GmArrayBase::GmArrayBase(int esize, int s, int c) {
  if (s < 0) s = 0;
  _size = s;
  _capacity = c > s ? c : s;
  _data = _capacity > 0 ? gm_malloc(gm_block_bytes(esize, _capacity)) : nullptr;
}

GmArrayBase::GmArrayBase(int esize, const GmArrayBase& a) {
  _size = _capacity = a._size;
  _data = _capacity > 0 ? gm_malloc(gm_block_bytes(esize, _capacity)) : nullptr;
  if (_size > 0) memcpy(_data, a._data, gm_block_bytes(esize, _size));
}

GmArrayBase::GmArrayBase(void* pt, int s, int c) : _data(pt), _size(s), _capacity(c) {}

void GmArrayBase::free_data() {
  free(_data);
  _data = nullptr;
  _size = _capacity = 0;
}

void GmArrayBase::size(int esize, int n) {
  if (n < 0) n = 0;
  if (n > _capacity) {
    _data = gm_realloc(_data, gm_block_bytes(esize, n));
    _capacity = n;
  }
  _size = n;
}

void GmArrayBase::capacity(int esize, int n) {
  if (n < 0) n = 0;
  if (n == _capacity) return;
  // Zero is freed explicitly, since realloc to zero bytes has no portable result.
  if (n == 0) {
    free_data();
    return;
  }
  _data = gm_realloc(_data, gm_block_bytes(esize, n));
  _capacity = n;
  if (_size > n) _size = n;
}

int GmArrayBase::validate(int i) const {
  // An empty array has no index to map onto.
  GM_ASSERT(_size > 0);
  // C++ division truncates toward zero, so this adds enough whole sizes to make i non-negative.
  // With _size 5, -7 gains (1 + 1) * 5 and becomes 3; -5 becomes 5, which the final modulo turns
  // into 0.
  if (i < 0) i += (1 - i / _size) * _size;
  GM_ASSERT(i >= 0);
  return i % _size;
}

void GmArrayBase::compress(int esize) {
  if (_size == _capacity) return;
  if (_size == 0) {
    free_data();
    return;
  }
  _data = gm_realloc(_data, gm_block_bytes(esize, _size));
  _capacity = _size;
}

void GmArrayBase::remove(int esize, int i, int n) {
  if (i + n < _size)
    memmove(element(_data, esize, i), element(_data, esize, i + n),
            gm_block_bytes(esize, _size - i - n));
  _size -= n;
}

void GmArrayBase::insert(int esize, int i, int n) {
  GM_ASSERT(i >= 0 && i <= _size);
  GM_ASSERT(n > 0);
  // Compares by subtraction because _size + n could itself overflow int.
  if (n > INT_MAX - _size) gm_console.fatal_error("out of memory: array of %d + %d elements\n", _size, n);
  int old_size = _size;
  _size += n;
  if (_size > _capacity) {
    // Doubling spares repeated insertions a realloc each: a full array of 3 gaining 1 gets
    // capacity 8. Near INT_MAX the capacity is clamped instead of overflowing.
    int c = _size > INT_MAX / 2 ? INT_MAX : 2 * _size;
    _data = gm_realloc(_data, gm_block_bytes(esize, c));
    _capacity = c;
  }
  if (i < old_size)
    memmove(element(_data, esize, i + n), element(_data, esize, i),
            gm_block_bytes(esize, old_size - i));
}

void GmArrayBase::move(int esize, int dest, int src, int n) {
  if (n <= 0) return;
  memmove(element(_data, esize, dest), element(_data, esize, src), gm_block_bytes(esize, n));
}

void GmArrayBase::sort(int esize, gm_compare_func cmp) {
  if (_size > 1) qsort(_data, size_t(_size), size_t(esize), cmp);
}

int GmArrayBase::lsearch(int esize, const void* key, gm_compare_func cmp) const {
  for (int i = 0; i < _size; i++)
    if (cmp(element(_data, esize, i), key) == 0) return i;
  return -1;
}

int GmArrayBase::bsearch(int esize, const void* key, gm_compare_func cmp, int* pos) const {
  // The match, if there is one, lies in [lo, hi). r starts non-zero so that an empty array reports
  // -1 with position 0. Searching 10, 20, 30 for 25 probes index 1, then 2, and ends with mid at
  // 2, the insertion point.
  int lo = 0, hi = _size, mid = _size / 2, r = 1;
  while (lo != hi) {
    r = cmp(key, element(_data, esize, mid));
    if (r == 0) break;
    if (r < 0)
      hi = mid;
    else
      lo = mid + 1;
    mid = lo + (hi - lo) / 2;
  }
  if (pos) *pos = mid;
  return r == 0 ? mid : -1;
}

int GmArrayBase::insort(int esize, const void* key, gm_compare_func cmp, bool allow_duplicates) {
  int pos;
  int found = bsearch(esize, key, cmp, &pos);
  if (found >= 0 && !allow_duplicates) return -1;
  insert(esize, pos, 1);
  return pos;
}

void GmArrayBase::copy(int esize, const GmArrayBase& a) {
  // Self-assignment must stop here, before the free below destroys the source.
  if (_data == a._data) return;
  free(_data);
  _capacity = a._capacity;
  _size = a._size;
  _data = _capacity > 0 ? gm_malloc(gm_block_bytes(esize, _capacity)) : nullptr;
  if (_size > 0) memcpy(_data, a._data, gm_block_bytes(esize, _size));
}

void* GmArrayBase::leave_data() {
  void* d = _data;
  _data = nullptr;
  _size = _capacity = 0;
  return d;
}

void GmArrayBase::take_data(GmArrayBase& a) {
  if (&a == this) return;
  free(_data);
  _data = a._data;
  _size = a._size;
  _capacity = a._capacity;
  a._data = nullptr;
  a._size = a._capacity = 0;
}

void GmArrayBase::take_data(void* pt, int s, int c) {
  // Passing the block already held only updates its counts; freeing it would leave _data dangling.
  if (pt != _data) free(_data);
  _data = pt;
  _size = s;
  _capacity = c;
}
