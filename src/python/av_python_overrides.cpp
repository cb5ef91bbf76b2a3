/*
 * Routes virtual calls made by the engine to methods written in Python. Each wrapper passes its
 * object, a method name constant and its arguments to the call templates in av_python_overrides.h,
 * which use findOverride to see whether the Python class supplies the method. Operations without a
 * result drop whatever comes back. Those that answer a bool read it through a checking reader, and
 * when no valid answer arrives TransitionRuleWrap answers false while HeskWrap runs the base
 * version.
 */
#include "python/av_python_overrides.h"

#include <string>
#include <vector>

#include "gm/gm_mat.h"
#include "gm/gm_vec.h"
#include "scene/av_character.h"
#include "synthesis/av_animation_blend.h"

namespace AVPY_NAMESPACE {

// Looks the name up on the class and its bases, not in the instance's own dictionary, so a
// function assigned to a single object is not found. The result is a borrowed reference, which the
// caller must take hold of before it runs Python code.
PyObject* findOverride(PyObject* self, PyTypeObject* base, PyObject* name) {
  PyObject* found = _PyType_Lookup(Py_TYPE(self), name);  // borrowed
  // A class that merely inherits the method yields the very object that base yields, so identity
  // tells an override from the bound original. Treating the original as an override would send the
  // call back into the engine method it came from.
  if (!found || found == _PyType_Lookup(base, name)) return nullptr;
  return found;
}

}  // namespace avpy

namespace {

// Constructing these during static initialisation only stores the text pointer. The Python string
// is made at the first call of object(), so no interpreter has to run yet when the constants are
// built.
const avpy::OverrideName kStart("start");
const avpy::OverrideName kBeforeUpdate("beforeUpdate");
const avpy::OverrideName kUpdate("update");
const avpy::OverrideName kAfterUpdate("afterUpdate");
const avpy::OverrideName kStop("stop");
const avpy::OverrideName kExecuteAction("executeAction");
const avpy::OverrideName kInit("init");
const avpy::OverrideName kEvaluate("evaluate");
const avpy::OverrideName kCheck("check");
const avpy::OverrideName kObjectEvent("objectEvent");
const avpy::OverrideName kExecute("execute");
const avpy::OverrideName kExecuteEvent("executeEvent");
const avpy::OverrideName kExecuteSpeech("executeSpeech");
const avpy::OverrideName kExecuteSpeechRequest("executeSpeechRequest");
const avpy::OverrideName kNotifyAction("notifyAction");
const avpy::OverrideName kNotifyBool("notifyBool");
const avpy::OverrideName kNotifyInt("notifyInt");
const avpy::OverrideName kNotifyDouble("notifyDouble");
const avpy::OverrideName kNotifyString("notifyString");
const avpy::OverrideName kNotifyVec3("notifyVec3");
const avpy::OverrideName kNotifyMatrix("notifyMatrix");

// Reads an override's answer: exactly bool or int, since a truth test would take None, a list
// or a text as an answer.
auto boolReader(bool& answer, const char* what) {
  // The reader keeps a reference to answer, so the variable must outlive the call it is passed to;
  // the callers use a local of the same function.
  return [&answer, what](const pybind11::object& result) {
    // The int test is exact, so an instance of an int subclass, such as an IntEnum member, is
    // refused too. The exception is caught in callOverrideReading, which prints it and returns
    // false.
    if (!PyBool_Check(result.ptr()) && !PyLong_CheckExact(result.ptr()))
      throw pybind11::type_error(std::string(what) + " must return a bool, not " +
                                 Py_TYPE(result.ptr())->tp_name);
    // Reached only with a valid result: 0 and False give false, any other int, such as 2 or -1,
    // gives true.
    answer = PyObject_IsTrue(result.ptr()) == 1;
  };
}

}  // namespace

// The returned bool is dropped here and in the other operations without a result: when no override
// ran, or it raised, the call simply ends.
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

// The answer starts as false and is set only after the type check, so a missing method, an
// exception and a wrong result type all end as false. The blend goes through argumentIfBound, so
// the script receives None when it is null or its class is not registered.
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

void HeskWrap::objectEvent(std::string name1, std::string name2, bool flag, GmVec v1, GmVec v2,
                           GmVec v3, GmVec v4, GmVec v5, GmVec v6) {
  avpy::callOverride<Hesk>(this, kObjectEvent, name1, name2, flag, v1, v2, v3, v4, v5, v6);
}

// The base runs unless an override gave a readable answer. For example, a Python method that
// returns None has already run when the reader raises, and then the base runs as well. The
// qualified call to Hesk::execute bypasses virtual dispatch; an unqualified one would enter this
// function again without end.
bool HeskWrap::execute(std::string character, std::string recipient, std::string messageId,
                       std::string xml) {
  bool answer = false;
  if (avpy::callOverrideReading<Hesk>(this, kExecute, boolReader(answer, "Hesk.execute"),
                                      character, recipient, messageId, xml))
    return answer;
  return Hesk::execute(character, recipient, messageId, xml);
}

bool HeskWrap::executeEvent(std::string character, std::string messageId, std::string status) {
  bool answer = false;
  if (avpy::callOverrideReading<Hesk>(this, kExecuteEvent, boolReader(answer, "Hesk.executeEvent"),
                                      character, messageId, status))
    return answer;
  return Hesk::executeEvent(character, messageId, status);
}

bool HeskWrap::executeSpeech(std::string s1, std::string s2, std::string s3, std::string s4) {
  bool answer = false;
  if (avpy::callOverrideReading<Hesk>(this, kExecuteSpeech,
                                      boolReader(answer, "Hesk.executeSpeech"), s1, s2, s3, s4))
    return answer;
  return Hesk::executeSpeech(s1, s2, s3, s4);
}

// The vectors are passed on as lvalues, so forwarding does not move from them and they are still
// whole for the base call if the override fails.
bool HeskWrap::executeSpeechRequest(std::vector<std::string> l1, std::vector<std::string> l2,
                                    std::vector<float> l3, std::vector<std::string> l4,
                                    std::vector<std::string> l5) {
  bool answer = false;
  if (avpy::callOverrideReading<Hesk>(this, kExecuteSpeechRequest,
                                      boolReader(answer, "Hesk.executeSpeechRequest"), l1, l2, l3,
                                      l4, l5))
    return answer;
  return Hesk::executeSpeechRequest(l1, l2, l3, l4, l5);
}

// Unlike the operations that answer, the notifications do not look at whether an override ran, so
// no call to the base follows.
void HeskWrap::notifyAction(std::string name) { avpy::callOverride<Hesk>(this, kNotifyAction, name); }
void HeskWrap::notifyBool(std::string name, bool value) {
  avpy::callOverride<Hesk>(this, kNotifyBool, name, value);
}
void HeskWrap::notifyInt(std::string name, int value) {
  avpy::callOverride<Hesk>(this, kNotifyInt, name, value);
}
void HeskWrap::notifyDouble(std::string name, double value) {
  avpy::callOverride<Hesk>(this, kNotifyDouble, name, value);
}
void HeskWrap::notifyString(std::string name, std::string value) {
  avpy::callOverride<Hesk>(this, kNotifyString, name, value);
}
void HeskWrap::notifyVec3(std::string name, GmVec value) {
  avpy::callOverride<Hesk>(this, kNotifyVec3, name, value);
}
void HeskWrap::notifyMatrix(std::string name, GmMat value) {
  avpy::callOverride<Hesk>(this, kNotifyMatrix, name, value);
}
