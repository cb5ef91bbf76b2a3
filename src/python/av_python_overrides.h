#pragma once

#include <utility>

#include "gm/kcom_log.h"
#include "python/av_binding.h"
#include "python/av_python_interpreter.h"
#include "scene/av_event_handler.h"
#include "scene/av_script.h"
#include "skeleton/av_event.h"

// The engine classes whose virtual operations a Python subclass may replace. Each operation
// looks for a method of that name on the object's Python class afresh on every call; without
// one (an object the engine made, or a class that does not define it) it does what the base
// does. Errors inside Python are printed into the log and go no further: the engine caller
// carries on as if the base had run.
namespace AVPY_NAMESPACE {

// Calls the Python override of name on object, if its class has one. The arguments convert
// as results do (engine objects by reference). True when an override ran without error.
template <class Base, class... Args>
bool callOverride(const Base* object, const char* name, Args&&... args) {
  pybind11::function override = pybind11::get_override(object, name);
  if (!override) return false;
  try {
    override(std::forward<Args>(args)...);
    return true;
  } catch (pybind11::error_already_set& error) {
    avPythonPrintError(error);
  } catch (const std::exception& error) {
    LOG("ERROR: Python method %s failed: %s", name, error.what());
  }
  return false;
}

}  // namespace avpy

class AvScriptWrap : public AvScript {
 public:
  void start() override { avpy::callOverride<AvScript>(this, "start"); }
  void beforeUpdate(double time) override {
    avpy::callOverride<AvScript>(this, "beforeUpdate", time);
  }
  void update(double time) override { avpy::callOverride<AvScript>(this, "update", time); }
  void afterUpdate(double time) override {
    avpy::callOverride<AvScript>(this, "afterUpdate", time);
  }
  void stop() override { avpy::callOverride<AvScript>(this, "stop"); }
};

class AvEventHandlerWrap : public AvEventHandler {
 public:
  void executeAction(AvEvent* event) override {
    avpy::callOverride<AvEventHandler>(this, "executeAction", avpy::ref(event));
  }
};
