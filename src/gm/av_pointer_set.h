#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <vector>

// A set of pointers kept in ascending address order that holds two without allocating: a
// subject usually has one observer (its owning object), and an object observes a few of its
// attributes. More spill into a vector.
template <class T>
class AvPointerSet {
 public:
  using const_iterator = T* const*;

  AvPointerSet() = default;
  AvPointerSet(const AvPointerSet& other) { assign(other); }
  AvPointerSet& operator=(const AvPointerSet& other) {
    if (this != &other) assign(other);
    return *this;
  }

  bool empty() const { return _size == 0; }
  std::size_t size() const { return _size; }
  const_iterator begin() const { return data(); }
  const_iterator end() const { return data() + _size; }
  std::size_t count(T* pointer) const {
    return std::binary_search(begin(), end(), pointer, std::less<T*>()) ? 1 : 0;
  }

  // False when the pointer is present already.
  bool insert(T* pointer) {
    T** first = data();
    T** at = std::lower_bound(first, first + _size, pointer, std::less<T*>());
    if (at != first + _size && *at == pointer) return false;
    const std::ptrdiff_t offset = at - first;
    if (_heap.empty() && _size < kInline) {
      std::move_backward(at, first + _size, first + _size + 1);
      *at = pointer;
      ++_size;
      return true;
    }
    if (_heap.empty()) _heap.assign(_inline, _inline + _size);
    _heap.insert(_heap.begin() + offset, pointer);
    _size = _heap.size();
    return true;
  }

  // The number of pointers removed (0 or 1).
  std::size_t erase(T* pointer) {
    T** first = data();
    T** at = std::lower_bound(first, first + _size, pointer, std::less<T*>());
    if (at == first + _size || *at != pointer) return 0;
    if (_heap.empty()) {
      std::move(at + 1, first + _size, at);
      --_size;
    } else {
      _heap.erase(_heap.begin() + (at - first));
      _size = _heap.size();
    }
    return 1;
  }

  void clear() {
    _heap.clear();
    _size = 0;
  }

 private:
  static constexpr std::size_t kInline = 2;

  T* const* data() const { return _heap.empty() ? _inline : _heap.data(); }
  T** data() { return _heap.empty() ? _inline : _heap.data(); }
  void assign(const AvPointerSet& other) {
    _heap = other._heap;
    std::copy(other._inline, other._inline + kInline, _inline);
    _size = other._size;
  }

  T* _inline[kInline] = {};
  std::vector<T*> _heap;  // every pointer, once more than kInline were held
  std::size_t _size = 0;
};
