#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>

// A set of pointers kept in ascending address order, in one word: nothing, the one pointer
// itself, or (low bit set) the address of a spilled array. Most sets hold at most one (a
// subject's owning object, a joint's or controller's nothing at all), and every attribute,
// joint and controller carries one or two. Two or more spill into an array of their own, kept
// (and grown by doubling) until the set is cleared. Pointers to the objects held are at least
// word-aligned, so their low bit is free for the tag.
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

  bool empty() const { return size() == 0; }
  std::size_t size() const {
    if (spilled()) return spill()->size;
    return _word != nullptr ? 1 : 0;
  }
  const_iterator begin() const { return data(); }
  const_iterator end() const { return data() + size(); }
  std::size_t count(T* pointer) const {
    return std::binary_search(begin(), end(), pointer, std::less<T*>()) ? 1 : 0;
  }

  // False when the pointer is present already.
  bool insert(T* pointer) {
    if (!spilled()) {
      if (_word == nullptr) {
        _word = pointer;
        return true;
      }
      if (_word == pointer) return false;
      T* const held = _word;
      Spill* spill = allocate(kFirstSpill);
      T** items = itemsOf(spill);
      const bool before = std::less<T*>()(pointer, held);
      items[0] = before ? pointer : held;
      items[1] = before ? held : pointer;
      spill->size = 2;
      setSpill(spill);
      return true;
    }
    Spill* spill = this->spill();
    T** first = itemsOf(spill);
    T** at = std::lower_bound(first, first + spill->size, pointer, std::less<T*>());
    if (at != first + spill->size && *at == pointer) return false;
    if (spill->size == spill->capacity) {
      const std::ptrdiff_t offset = at - first;
      Spill* grown = allocate(2 * spill->capacity);
      std::copy(first, first + spill->size, itemsOf(grown));
      grown->size = spill->size;
      release(spill);
      setSpill(grown);
      spill = grown;
      first = itemsOf(spill);
      at = first + offset;
    }
    std::move_backward(at, first + spill->size, first + spill->size + 1);
    *at = pointer;
    ++spill->size;
    return true;
  }

  // The number of pointers removed (0 or 1).
  std::size_t erase(T* pointer) {
    if (!spilled()) {
      if (_word == nullptr || _word != pointer) return 0;
      _word = nullptr;
      return 1;
    }
    Spill* spill = this->spill();
    T** first = itemsOf(spill);
    T** at = std::lower_bound(first, first + spill->size, pointer, std::less<T*>());
    if (at == first + spill->size || *at != pointer) return 0;
    std::move(at + 1, first + spill->size, at);
    --spill->size;
    return 1;
  }

  void clear() {
    if (spilled()) release(spill());
    _word = nullptr;
  }

 private:
  // Heads the spilled array; the pointers follow it.
  struct Spill {
    std::uint32_t size;
    std::uint32_t capacity;
  };
  static_assert(sizeof(Spill) % alignof(T*) == 0, "the pointers follow the head unpadded");
  static constexpr std::uint32_t kFirstSpill = 2;
  static constexpr std::uintptr_t kSpillTag = 1;

  bool spilled() const { return (reinterpret_cast<std::uintptr_t>(_word) & kSpillTag) != 0; }
  Spill* spill() const {
    return reinterpret_cast<Spill*>(reinterpret_cast<std::uintptr_t>(_word) & ~kSpillTag);
  }
  void setSpill(Spill* spill) {
    _word = reinterpret_cast<T*>(reinterpret_cast<std::uintptr_t>(spill) | kSpillTag);
  }
  static T** itemsOf(Spill* spill) {
    return reinterpret_cast<T**>(reinterpret_cast<char*>(spill) + sizeof(Spill));
  }
  static Spill* allocate(std::uint32_t capacity) {
    void* raw = ::operator new(sizeof(Spill) + capacity * sizeof(T*));
    Spill* spill = new (raw) Spill{0, capacity};
    std::uninitialized_fill_n(itemsOf(spill), capacity, nullptr);
    return spill;
  }
  static void release(Spill* spill) { ::operator delete(static_cast<void*>(spill)); }
  T* const* data() const { return spilled() ? itemsOf(spill()) : &_word; }
  // Into an empty set.
  void assign(const AvPointerSet& other) {
    if (!other.spilled() || other.spill()->size <= 1) {
      _word = other.empty() ? nullptr : *other.begin();
      return;
    }
    Spill* spill = allocate(other.spill()->size);
    std::copy(other.begin(), other.end(), itemsOf(spill));
    spill->size = other.spill()->size;
    setSpill(spill);
  }

  T* _word = nullptr;
};
