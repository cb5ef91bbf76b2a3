#pragma once

#include "avatera_export.h"

// A lean growable block of plain values that holds no room beyond its size: a change of size
// moves it to a block of the new size unless the frame pool's block of the old size already
// fits. Meant for per-frame value vectors whose size rarely changes. Elements are raw bytes:
// nothing is constructed or destroyed.

// Raw block functions over a frame pool block whose element count the caller keeps in size. Each
// returns the block, which may have moved (null once the size is 0).
AVATERA_API void* gm_buffer_size(void* buf, int esize, int& size, int n);
AVATERA_API void* gm_buffer_insert(void* buf, int esize, int& size, int i, int n);
AVATERA_API void* gm_buffer_remove(void* buf, int esize, int& size, int i, int n);
AVATERA_API void* gm_buffer_copy(void* buf, int esize, int& size, const void* src, int srcsize);

template <class T>
class GmBuffer {
 public:
  GmBuffer() : _data(nullptr), _size(0) {}
  explicit GmBuffer(int n) : _data(nullptr), _size(0) { size(n); }
  GmBuffer(const GmBuffer& b) : _data(nullptr), _size(0) { copy(b); }
  virtual ~GmBuffer() {
    if (_size != 0) _data = static_cast<T*>(gm_buffer_size(_data, sizeof(T), _size, 0));
  }

  GmBuffer& operator=(const GmBuffer& b) {
    copy(b);
    return *this;
  }

  int size() const { return _size; }
  // Resizes to n elements; the first min(old, n) survive.
  void size(int n) { _data = static_cast<T*>(gm_buffer_size(_data, sizeof(T), _size, n)); }
  void insert(int i, int n) {
    _data = static_cast<T*>(gm_buffer_insert(_data, sizeof(T), _size, i, n));
  }
  void remove(int i, int n) {
    _data = static_cast<T*>(gm_buffer_remove(_data, sizeof(T), _size, i, n));
  }

  T& get(int i) { return _data[i]; }
  const T& get(int i) const { return _data[i]; }
  T& operator[](int i) { return _data[i]; }
  const T& operator[](int i) const { return _data[i]; }
  operator const T*() const { return _data; }
  T* data() { return _data; }
  const T* data() const { return _data; }

  void setall(const T& x) {
    for (int i = 0; i < _size; i++) _data[i] = x;
  }
  void swap(GmBuffer& b) {
    T* d = _data;
    _data = b._data;
    b._data = d;
    int s = _size;
    _size = b._size;
    b._size = s;
  }

 private:
  void copy(const GmBuffer& b) {
    _data = static_cast<T*>(gm_buffer_copy(_data, sizeof(T), _size, b._data, b._size));
  }

  T* _data;
  int _size;
};
