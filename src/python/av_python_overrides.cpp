#include "python/av_python_overrides.h"

namespace AVPY_NAMESPACE {

PyObject* findOverride(PyObject* self, PyTypeObject* base, PyObject* name) {
  PyObject* found = _PyType_Lookup(Py_TYPE(self), name);  // borrowed
  if (!found || found == _PyType_Lookup(base, name)) return nullptr;
  return found;
}

}  // namespace avpy

namespace {

const avpy::OverrideName kStart("start");
const avpy::OverrideName kBeforeUpdate("beforeUpdate");
const avpy::OverrideName kUpdate("update");
const avpy::OverrideName kAfterUpdate("afterUpdate");
const avpy::OverrideName kStop("stop");
const avpy::OverrideName kExecuteAction("executeAction");

}  // namespace

void AvScriptWrap::start() { avpy::callOverride<AvScript>(this, kStart); }
void AvScriptWrap::beforeUpdate(double time) {
  avpy::callOverride<AvScript>(this, kBeforeUpdate, time);
}
void AvScriptWrap::update(double time) { avpy::callOverride<AvScript>(this, kUpdate, time); }
void AvScriptWrap::afterUpdate(double time) {
  avpy::callOverride<AvScript>(this, kAfterUpdate, time);
}
void AvScriptWrap::stop() { avpy::callOverride<AvScript>(this, kStop); }

void AvEventHandlerWrap::executeAction(AvEvent* event) {
  avpy::callOverride<AvEventHandler>(this, kExecuteAction, avpy::ref(event));
}
