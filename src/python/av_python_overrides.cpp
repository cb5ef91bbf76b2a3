#include "python/av_python_overrides.h"

#include "scene/av_character.h"
#include "synthesis/av_animation_blend.h"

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
const avpy::OverrideName kInit("init");
const avpy::OverrideName kEvaluate("evaluate");
const avpy::OverrideName kCheck("check");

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

void PythonControllerWrap::start() { avpy::callOverride<PythonController>(this, kStart); }
void PythonControllerWrap::stop() { avpy::callOverride<PythonController>(this, kStop); }
void PythonControllerWrap::init() { avpy::callOverride<PythonController>(this, kInit); }
void PythonControllerWrap::evaluate() { avpy::callOverride<PythonController>(this, kEvaluate); }

bool TransitionRuleWrap::check(AvCharacter* character, AvAnimationBlend* blend) {
  bool answer = false;
  avpy::callOverrideReading<AvAnimationTransitionRule>(
      this, kCheck,
      [&answer](const pybind11::object& result) {
        // Exactly bool or int: a truth test would take None, a list or a text as an answer.
        if (!PyBool_Check(result.ptr()) && !PyLong_CheckExact(result.ptr()))
          throw pybind11::type_error(std::string("TransitionRule.check must return a bool, not ") +
                                     Py_TYPE(result.ptr())->tp_name);
        answer = PyObject_IsTrue(result.ptr()) == 1;
      },
      avpy::ref(character), avpy::argumentIfBound(blend));
  return answer;
}
