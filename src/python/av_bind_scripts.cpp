// Per-frame scripts, event handlers and the character listener.
#include "python/av_binding.h"
#include "python/av_python_module.h"
#include "python/av_python_overrides.h"
#include "scene/av_character_listener.h"

namespace py = pybind11;
using avpy::method;
using avpy::Self;

namespace {

// The entries Python reaches through the class. On an object made in Python (a subclass
// calling its base) the engine's own operation runs without a new override lookup, which
// would find the subclass's method again; on an object the engine made the call dispatches
// as the engine's would.
bool madeInPython(AvScript* script) { return dynamic_cast<AvScriptWrap*>(script) != nullptr; }
// The pointer's static type selects the overload, so scripts and handlers share one name. A plain
// AvEventHandler() made in Python also counts, because init_alias builds the wrapper even without
// a subclass.
bool madeInPython(AvEventHandler* handler) {
  return dynamic_cast<AvEventHandlerWrap*>(handler) != nullptr;
}

}  // namespace

void bindScriptsAndHandlers(py::module_& module) {
  // AvScriptWrap is the class through which C++ virtual calls reach Python methods. With py::init,
  // a direct AvScript() would build the plain class and madeInPython would be false for it;
  // init_alias builds the wrapper in both cases. A Python subclass with its own __init__ must call
  // the base __init__, or pybind11 raises a TypeError.
  py::class_<AvScript, AvScriptWrap>(module, "AvScript")
      .def(py::init_alias<>())
      .def(
          "start",
          [](Self<AvScript> self) {
            // The qualified call AvScript::start bypasses virtual dispatch; the plain call keeps
            // it, so a C++ subclass made by the engine runs its own start. The other entries of
            // this class follow the same pattern.
            if (madeInPython(self.ptr))
              self->AvScript::start();
            else
              self->start();
          },
          "Script start.")
      .def(
          "beforeUpdate",
          [](Self<AvScript> self, double time) {
            if (madeInPython(self.ptr))
              self->AvScript::beforeUpdate(time);
            else
              self->beforeUpdate(time);
          },
          py::arg("time"), "Script before update step.")
      .def(
          "update",
          [](Self<AvScript> self, double time) {
            // Take a Python subclass whose update calls super().update(t). The super call arrives
            // here with a wrapper object, so AvScript::update runs and control returns to the
            // subclass. A plain self->update(time) would go back to the wrapper and its override
            // lookup.
            if (madeInPython(self.ptr))
              self->AvScript::update(time);
            else
              self->update(time);
          },
          py::arg("time"), "Script updates.")
      .def(
          "afterUpdate",
          [](Self<AvScript> self, double time) {
            if (madeInPython(self.ptr))
              self->AvScript::afterUpdate(time);
            else
              self->afterUpdate(time);
          },
          py::arg("time"), "Script after update step.")
      .def(
          "stop",
          [](Self<AvScript> self) {
            // A new virtual operation needs this same branch; binding it with method alone would
            // send a subclass's super call through virtual dispatch.
            if (madeInPython(self.ptr))
              self->AvScript::stop();
            else
              self->stop();
          },
          "Script stop.");

  py::class_<AvEventHandler, AvEventHandlerWrap>(module, "AvEventHandler")
      .def(py::init_alias<>())
      .def(
          "executeAction",
          [](Self<AvEventHandler> self, avpy::Arg<AvEvent> event) {
            // Just the raw event pointer is passed and nothing is pinned, so this binding keeps
            // the event alive no longer than the call.
            if (madeInPython(self.ptr))
              self->AvEventHandler::executeAction(event.ptr);
            else
              self->executeAction(event.ptr);
          },
          py::arg("event"), "Execute the event handler.");
}

void bindCharacterListener(py::module_& module) {
  // By value without an override wrapper: the engine calls the listener's own operations,
  // never a Python subclass's methods.
  using Listener = AvCharacterListener;
  // Python owns a listener it constructs, and the object is freed with its last reference, which
  // is why the scene's setCharacterListener pins it.
  py::class_<Listener>(module, "AvCharacterListener")
      .def(py::init<>())
      .def("OnCharacterCreate", method<Listener>(&Listener::OnCharacterCreate), py::arg("name"),
           py::arg("objectClass"), "Triggered when a character is created.")
      .def("OnCharacterDelete", method<Listener>(&Listener::OnCharacterDelete), py::arg("name"),
           "Triggered when a character is deleted.")
      .def("OnCharacterUpdate", method<Listener>(&Listener::OnCharacterUpdate), py::arg("name"),
           py::arg("objectClass"), "Triggered when a character is updated.")
      .def("OnCharacterChanged", method<Listener>(&Listener::OnCharacterChanged), py::arg("name"),
           "Triggered when a character is changed.")
      .def("OnCharacterChangeMesh", method<Listener>(&Listener::OnCharacterChangeMesh),
           py::arg("name"), "Triggered when a character's mesh is created.")
      .def("OnPawnCreate", method<Listener>(&Listener::OnPawnCreate), py::arg("name"),
           "Triggered when a pawn is created.")
      .def("OnPawnDelete", method<Listener>(&Listener::OnPawnDelete), py::arg("name"),
           "Triggered when a pawn is deleted.")
      .def("OnViseme", method<Listener>(&Listener::OnViseme), py::arg("name"),
           py::arg("visemeName"), py::arg("weight"), py::arg("blendTime"),
           "Visemes sent every frame.");
}
