#pragma once

#include <memory>

#include "avatera_export.h"

// What an engine object carries when others point at it without owning it (a pawn its
// controllers play on, a skeleton a motion writes into): each such pointer comes with a watch
// on the object's lifeline and is asked before each use, so that it reads as null once the
// object is gone instead of reaching freed memory. Taking a watch costs one shared count;
// asking it costs one load and allocates nothing.
class AVATERA_API GmLifeline {
 public:
  class Watch {
   public:
    Watch() = default;
    bool alive() const { return _alive && *_alive; }

   private:
    friend class GmLifeline;
    explicit Watch(std::shared_ptr<const bool> alive) : _alive(std::move(alive)) {}
    std::shared_ptr<const bool> _alive;
  };

  GmLifeline() : _alive(std::make_shared<bool>(true)) {}
  // A copy is a new object, with a life of its own.
  GmLifeline(const GmLifeline& /*other*/) : GmLifeline() {}
  GmLifeline& operator=(const GmLifeline& /*other*/) { return *this; }
  ~GmLifeline() { *_alive = false; }

  Watch watch() const { return Watch(_alive); }

 private:
  std::shared_ptr<bool> _alive;
};

// A pointer that reads as null once its object (a class with a lifeline() accessor) is gone.
template <class T>
class GmWatchPtr {
 public:
  GmWatchPtr() = default;
  explicit GmWatchPtr(T* object) { reset(object); }
  void reset(T* object = nullptr) {
    _object = object;
    _watch = object ? object->lifeline().watch() : GmLifeline::Watch();
  }
  T* get() const { return _watch.alive() ? _object : nullptr; }
  // True while pointing at something, gone or not.
  bool bound() const { return _object != nullptr; }

 private:
  T* _object = nullptr;
  GmLifeline::Watch _watch;
};
