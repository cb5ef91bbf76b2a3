#pragma once

#include <memory>

#include "avatera_export.h"
#include "gm/gm_shared_class.h"
#include "python/av_pybind.h"

// Python objects that own a counted engine object (a controller, a skeleton) hold one counted
// reference to it, so that one made from Python lives while Python or an engine holder (a
// controller tree, a pawn) holds it. Objects that Python receives from the engine refer to
// theirs without a reference, as every engine object does.
namespace AVPY_NAMESPACE {

struct AVATERA_API SharedRelease {
  void operator()(GmSharedClass* object) const { object->unref(); }
};

// A unique_ptr, so that pybind11 counts it as the default kind of holder, like the one of the
// Python base class AvObject.
template <class T>
using SharedHolder = std::unique_ptr<T, SharedRelease>;

template <class T>
SharedHolder<T> holdShared(T* object) {
  object->ref();
  return SharedHolder<T>(object);
}

// The constructor of a class held so, for a factory that makes a new T.
template <class T, class... Args>
auto initShared() {
  return pybind11::init([](Args... args) { return holdShared(new T(args...)); });
}

}  // namespace avpy
