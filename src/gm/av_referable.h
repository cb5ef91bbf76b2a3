#pragma once

#include "avatera_export.h"

// Base of the engine objects that scripts may refer to without owning them. The engine deletes
// such objects on its own (a removed character, a pruned controller, the managers of a reset
// scene) while a script may still hold a reference. The scripting layer marks each object it
// hands out and installs a hook that is told when a marked object goes, so that the script's
// reference stops reaching it instead of touching freed memory. Unmarked objects cost one flag.
class AVATERA_API AvReferable {
 public:
  using ReleaseHook = void (*)(const AvReferable* object);

  // Null (the default) when no scripting layer listens; the hook runs on the thread that
  // destroys the object, before any of the object's memory is freed.
  static void setReleaseHook(ReleaseHook hook);
  static ReleaseHook releaseHook();

  void markReferenced() const { _referenced = true; }
  bool isReferenced() const { return _referenced; }

 protected:
  AvReferable() = default;
  // A copy is a new object that nothing refers to yet.
  AvReferable(const AvReferable& /*other*/) {}
  AvReferable& operator=(const AvReferable& /*other*/) { return *this; }
  ~AvReferable() {
    if (_referenced) released();
  }

 private:
  void released() const;

  mutable bool _referenced = false;
};
