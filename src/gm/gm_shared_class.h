#pragma once

#include "avatera_export.h"

// Reference-counted base for objects that several holders share (skeletons, channel arrays,
// models, polygon lists). Each holder takes one reference with ref() and gives it back with
// unref(); the last unref() deletes the object.
class AVATERA_API GmSharedClass {
 public:
  GmSharedClass() = default;
  // A copy is a new object: it starts unshared whatever the source's count is.
  GmSharedClass(const GmSharedClass&) : _ref(0) {}
  GmSharedClass& operator=(const GmSharedClass&) { return *this; }
  virtual ~GmSharedClass() = default;

  void ref() { _ref++; }

  // Never drives the count below zero: releasing an object nobody holds does nothing.
  // Out of line: inlined into a class where this base is not first, g++ 12 mistakes the
  // virtual `delete this` for freeing a non-heap pointer.
  void unref();

  int getref() const { return _ref; }

 private:
  int _ref = 0;
};
