#pragma once

#include <memory>

#include "controllers/me_controller.h"
#include "python/av_pybind.h"

// Python objects that own a controller hold one counted reference to it, so that a controller
// made from Python lives while Python or a controller tree holds it. Objects that Python
// receives from the engine refer to their controller without a reference, as every engine
// object does.
namespace AVPY_NAMESPACE {

struct MeControllerRelease {
  void operator()(MeController* controller) const { controller->unref(); }
};

// A unique_ptr, so that pybind11 counts it as the default kind of holder, like the one of the
// Python base class AvObject.
template <class T>
using ControllerHolder = std::unique_ptr<T, MeControllerRelease>;

template <class T>
ControllerHolder<T> holdController(T* controller) {
  controller->ref();
  return ControllerHolder<T>(controller);
}

}  // namespace avpy
