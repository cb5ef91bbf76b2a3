#pragma once

#include "avatera_export.h"

// Growable arrays of plain values. Memory comes from malloc/realloc/free and elements are
// moved and copied as bytes: no element constructor, destructor or assignment ever runs, and a
// new slot is uninitialised until the caller writes it. An array of pointers owns only the
// pointer block.
//
// Growth: an insertion that outgrows the capacity sets it to twice the new size; size(n) grows
// to exactly n; only capacity(n), compress() and copy() shrink it.

typedef int (*gm_compare_func)(const void*, const void*);

class AVATERA_API GmArrayBase {
 protected:
  void* _data;
  int _size;
  int _capacity;

  GmArrayBase(int esize, int s, int c);
  GmArrayBase(int esize, const GmArrayBase& a);
  // Adopts a block the caller allocated with malloc.
  GmArrayBase(void* pt, int s, int c);

  void free_data();
  void size(int esize, int n);
  void capacity(int esize, int n);
  int validate(int i) const;
  void compress(int esize);
  void remove(int esize, int i, int n);
  void insert(int esize, int i, int n);
  void move(int esize, int dest, int src, int n);
  void sort(int esize, gm_compare_func cmp);
  int lsearch(int esize, const void* key, gm_compare_func cmp) const;
  // On a sorted array: the index of a match or -1; pos (when given) receives the match or the
  // index where key would be inserted. cmp is called as cmp(key, element).
  int bsearch(int esize, const void* key, gm_compare_func cmp, int* pos = nullptr) const;
  // Inserts one uninitialised slot where key keeps the order and returns its index; -1 (and
  // nothing inserted) when key is present and duplicates are not allowed. A duplicate's slot
  // comes before the match.
  int insort(int esize, const void* key, gm_compare_func cmp, bool allow_duplicates);
  void copy(int esize, const GmArrayBase& a);
  void* leave_data();
  void take_data(GmArrayBase& a);
  void take_data(void* pt, int s, int c);
};

template <class T>
class GmArray : public GmArrayBase {
 public:
  GmArray(int s = 0, int c = 0) : GmArrayBase(sizeof(T), s, c) {}
  GmArray(const GmArray& a) : GmArrayBase(sizeof(T), a) {}
  // Adopts a malloc'ed block of capacity c holding s elements.
  GmArray(T* pt, int s, int c) : GmArrayBase(pt, s, c) {}
  virtual ~GmArray() { GmArrayBase::free_data(); }

  GmArray& operator=(const GmArray& a) {
    GmArrayBase::copy(sizeof(T), a);
    return *this;
  }
  void copy(const GmArray& a) { GmArrayBase::copy(sizeof(T), a); }

  int size() const { return _size; }
  void size(int n) { GmArrayBase::size(sizeof(T), n); }
  int capacity() const { return _capacity; }
  void capacity(int n) { GmArrayBase::capacity(sizeof(T), n); }
  void compress() { GmArrayBase::compress(sizeof(T)); }
  bool empty() const { return _size == 0; }
  // Maps any index circularly onto 0..size-1 (-1 is the last element).
  int validate(int i) const { return GmArrayBase::validate(i); }

  T& get(int i) { return static_cast<T*>(_data)[i]; }
  const T& get(int i) const { return static_cast<const T*>(_data)[i]; }
  const T& const_get(int i) const { return static_cast<const T*>(_data)[i]; }
  T& operator[](int i) { return static_cast<T*>(_data)[i]; }
  const T& operator[](int i) const { return static_cast<const T*>(_data)[i]; }
  void set(int i, const T& x) { static_cast<T*>(_data)[i] = x; }
  void setall(const T& x) {
    T v = x;
    for (int i = 0; i < _size; i++) static_cast<T*>(_data)[i] = v;
  }
  operator const T*() const { return static_cast<const T*>(_data); }
  T* data() { return static_cast<T*>(_data); }
  const T* data() const { return static_cast<const T*>(_data); }

  T& push() {
    GmArrayBase::insert(sizeof(T), _size, 1);
    return top();
  }
  // x is read before the block may move, so pushing an element of this array is safe.
  T& push(const T& x) {
    T v = x;
    GmArrayBase::insert(sizeof(T), _size, 1);
    top() = v;
    return top();
  }
  // The dropped element stays readable until the block next changes.
  T& pop() { return static_cast<T*>(_data)[--_size]; }
  T& top() { return static_cast<T*>(_data)[_size - 1]; }
  const T& top() const { return static_cast<const T*>(_data)[_size - 1]; }

  T& insert(int i, int n = 1) {
    GmArrayBase::insert(sizeof(T), i, n);
    return get(i);
  }
  void remove(int i, int n = 1) { GmArrayBase::remove(sizeof(T), i, n); }
  void move(int dest, int src, int n) { GmArrayBase::move(sizeof(T), dest, src, n); }

  void sort(gm_compare_func cmp) { GmArrayBase::sort(sizeof(T), cmp); }
  int lsearch(const void* key, gm_compare_func cmp) const {
    return GmArrayBase::lsearch(sizeof(T), key, cmp);
  }
  int bsearch(const void* key, gm_compare_func cmp, int* pos = nullptr) const {
    return GmArrayBase::bsearch(sizeof(T), key, cmp, pos);
  }
  int insort(const void* key, gm_compare_func cmp, bool allow_duplicates = true) {
    return GmArrayBase::insort(sizeof(T), key, cmp, allow_duplicates);
  }

  // The caller owns the returned block (free()); the array is left empty.
  T* leave_data() { return static_cast<T*>(GmArrayBase::leave_data()); }
  void take_data(GmArray& a) { GmArrayBase::take_data(a); }
  void take_data(T* pt, int s, int c) { GmArrayBase::take_data(pt, s, c); }
};
