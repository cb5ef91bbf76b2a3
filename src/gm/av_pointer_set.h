#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>

// A set of pointers kept in ascending address order that holds two without allocating: a
// subject usually has one observer (its owning object), and an object observes a few of its
// attributes. More spill into an array of its own, kept (and grown by doubling) until the set
// is cleared. Three words, since every attribute and every object carries one or two.
template <class T>
class AvPointerSet {
 public:
  using const_iterator = T* const*;

  AvPointerSet() = default;
  AvPointerSet(const AvPointerSet& other) { assign(other); }
  AvPointerSet& operator=(const AvPointerSet& other) {
    if (this != &other) {
      clear();
      assign(other);
    }
    return *this;
  }
  ~AvPointerSet() { clear(); }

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
    if (_size == capacity()) {
      grow();
      first = data();
      at = first + offset;
    }
    std::move_backward(at, first + _size, first + _size + 1);
    *at = pointer;
    ++_size;
    return true;
  }

  // The number of pointers removed (0 or 1).
  std::size_t erase(T* pointer) {
    T** first = data();
    T** at = std::lower_bound(first, first + _size, pointer, std::less<T*>());
    if (at == first + _size || *at != pointer) return 0;
    std::move(at + 1, first + _size, at);
    --_size;
    return 1;
  }

  void clear() {
    if (_capacity != 0) delete[] _storage.heap;
    _storage.heap = nullptr;
    _capacity = 0;
    _size = 0;
  }

 private:
  static constexpr std::uint32_t kInline = 2;

  std::uint32_t capacity() const { return _capacity != 0 ? _capacity : kInline; }
  T* const* data() const { return _capacity != 0 ? _storage.heap : _storage.inline_; }
  T** data() { return _capacity != 0 ? _storage.heap : _storage.inline_; }
  void grow() {
    const std::uint32_t capacity = _capacity != 0 ? 2 * _capacity : 2 * kInline;
    T** heap = new T*[capacity];
    std::copy(data(), data() + _size, heap);
    if (_capacity != 0) delete[] _storage.heap;
    _storage.heap = heap;
    _capacity = capacity;
  }
  // Into an empty set.
  void assign(const AvPointerSet& other) {
    if (other._size > kInline) {
      _storage.heap = new T*[other._size];
      _capacity = other._size;
    }
    std::copy(other.begin(), other.end(), data());
    _size = other._size;
  }

  // The pointers inline while _capacity is 0, else the spilled array of _capacity.
  union Storage {
    T* inline_[kInline];
    T** heap;
  } _storage = {};
  std::uint32_t _size = 0;
  std::uint32_t _capacity = 0;
};
