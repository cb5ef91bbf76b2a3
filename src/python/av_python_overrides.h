#pragma once

#include <utility>

#include "avatera_export.h"
#include "gm/kcom_log.h"
#include "python/av_binding.h"
#include "python/av_python_controller.h"
#include "python/av_python_interpreter.h"
#include "scene/av_event_handler.h"
#include "scene/av_script.h"
#include "scene/hesk.h"
#include "skeleton/av_event.h"
#include "synthesis/av_animation_transition_rule.h"

// The engine classes whose virtual operations a Python subclass may replace. Each operation
// looks for a method of that name on the object's Python class afresh on every call, so a
// method added to the class later counts from its next call; without one (an object the engine
// made, or a class that does not define it) it does what the base does. Errors inside Python
// are printed into the log and go no further: the engine caller carries on as if the base had
// run.
namespace AVPY_NAMESPACE {

// A method name as the interpreter's interned string, made once.
class AVATERA_API OverrideName {
 public:
  explicit OverrideName(const char* text) : _text(text) {}
  const char* text() const { return _text; }
  PyObject* object() const {
    if (!_object) _object = PyUnicode_InternFromString(_text);
    return _object;
  }

 private:
  const char* _text;
  mutable PyObject* _object = nullptr;  // one reference, kept for the process
};

// The method that the Python class of self supplies for name in place of Base's own, as the
// class stands now (the type's attribute cache follows changes to the class); null when
// there is none.
AVATERA_API PyObject* findOverride(PyObject* self, PyTypeObject* base, PyObject* name);

// An argument of an override as Python sees it; one made for Python already passes as it is.
template <class T>
pybind11::object toPython(T&& value) {
  return pybind11::cast(std::forward<T>(value));
}
inline pybind11::object toPython(pybind11::object value) { return value; }

// Calls the Python override of name on object, if its class has one, and hands its result to
// read, which may raise (a result of the wrong kind counts as a Python error). The arguments
// convert as results do (engine objects by reference). True when an override ran and its
// result was read without error.
template <class Base, class Read, class... Args>
bool callOverrideReading(const Base* object, const OverrideName& name, Read&& read,
                         Args&&... args) {
  namespace py = pybind11;
  static const py::detail::type_info* const type = py::detail::get_type_info(typeid(Base));
  // An object the engine made has no Python object.
  py::handle self = type ? py::detail::get_object_handle(object, type) : py::handle();
  if (!self) return false;
  PyObject* found = findOverride(self.ptr(), type->type, name.object());
  if (!found) return false;
  // Held across the call: the method may drop the last reference to either.
  const py::object method = py::reinterpret_borrow<py::object>(found);
  const py::object owner = py::reinterpret_borrow<py::object>(self);
  try {
    const py::object converted[] = {owner, toPython(std::forward<Args>(args))...};
    PyObject* arguments[1 + sizeof...(Args)];
    for (size_t i = 0; i <= sizeof...(Args); ++i) arguments[i] = converted[i].ptr();
    py::object result;
    if (PyFunction_Check(found)) {
      result = py::reinterpret_steal<py::object>(
          PyObject_Vectorcall(found, arguments, 1 + sizeof...(Args), nullptr));
    } else {
      // A static method, a class method or another descriptor: bound the usual way.
      const py::object bound =
          py::reinterpret_steal<py::object>(PyObject_GetAttr(self.ptr(), name.object()));
      if (!bound) throw py::error_already_set();
      result = py::reinterpret_steal<py::object>(
          PyObject_Vectorcall(bound.ptr(), arguments + 1, sizeof...(Args), nullptr));
    }
    if (!result) throw py::error_already_set();
    read(result);
    return true;
  } catch (py::error_already_set& error) {
    avPythonPrintError(error);
  } catch (py::builtin_exception& error) {
    // Raised by the binding layer (a conversion): printed as the Python error it stands for.
    error.set_error();
    avPythonPrintError();
  } catch (const std::exception& error) {
    LOG("ERROR: Python method %s failed: %s", name.text(), error.what());
  }
  return false;
}

// The same for an operation without a result: whatever the override returns is dropped.
template <class Base, class... Args>
bool callOverride(const Base* object, const OverrideName& name, Args&&... args) {
  return callOverrideReading(
      object, name, [](const pybind11::object&) {}, std::forward<Args>(args)...);
}

// An engine object as an override's argument: by reference, or None while its class has no
// script class (an argument the script cannot use yet, rather than a call that always fails).
template <class T>
pybind11::object argumentIfBound(T* object) {
  static const pybind11::detail::type_info* const type =
      pybind11::detail::get_type_info(typeid(T));
  if (!object || !type) return pybind11::none();
  return pybind11::cast(ref(object));
}

}  // namespace avpy

class AVATERA_API AvScriptWrap : public AvScript {
 public:
  void start() override;
  void beforeUpdate(double time) override;
  void update(double time) override;
  void afterUpdate(double time) override;
  void stop() override;
};

class AVATERA_API AvEventHandlerWrap : public AvEventHandler {
 public:
  void executeAction(AvEvent* event) override;
};

class AVATERA_API PythonControllerWrap : public PythonController {
 public:
  void start() override;
  void stop() override;
  void init() override;
  void evaluate() override;
};

// A rule's answer must be a bool (or an int); anything else is reported and answers false.
class AVATERA_API TransitionRuleWrap : public AvAnimationTransitionRule {
 public:
  bool check(AvCharacter* character, AvAnimationBlend* blend) override;
};

// A generator written in Python. Without a Python method, or after one raised, the operations
// that answer run the engine's default (which logs and answers true); the others do nothing,
// not even the default log. An answer must be a bool (or an int).
class AVATERA_API HeskWrap : public Hesk {
 public:
  void objectEvent(std::string name1, std::string name2, bool flag, GmVec v1, GmVec v2, GmVec v3,
                   GmVec v4, GmVec v5, GmVec v6) override;
  bool execute(std::string character, std::string recipient, std::string messageId,
               std::string xml) override;
  bool executeEvent(std::string character, std::string messageId, std::string status) override;
  bool executeSpeech(std::string s1, std::string s2, std::string s3, std::string s4) override;
  bool executeSpeechRequest(std::vector<std::string> l1, std::vector<std::string> l2,
                            std::vector<float> l3, std::vector<std::string> l4,
                            std::vector<std::string> l5) override;
  void notifyAction(std::string name) override;
  void notifyBool(std::string name, bool value) override;
  void notifyInt(std::string name, int value) override;
  void notifyDouble(std::string name, double value) override;
  void notifyString(std::string name, std::string value) override;
  void notifyVec3(std::string name, GmVec value) override;
  void notifyMatrix(std::string name, GmMat value) override;
};
