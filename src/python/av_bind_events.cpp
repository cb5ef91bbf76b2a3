// Events and the event manager.
#include "python/av_binding.h"
#include "python/av_python_module.h"
#include "scene/av_event_handler.h"
#include "scene/av_event_manager.h"
#include "skeleton/av_event.h"

namespace py = pybind11;
using avpy::method;

namespace {

// Lets scripts build events, send them through the event manager and register handlers by event
// type. Registration has two halves that must stay in step: the manager's own entry, and a pin
// that keeps the handler's Python object alive. Both the pin and the unpin get their key from this
// function, so type "speech" gives "handler:speech" each time; a key built differently in one
// place would leave the pin behind.
std::string handlerKey(const std::string& type) { return "handler:" + type; }

}  // namespace

void bindEvents(py::module_& module) {
  // A script can create an empty event and fill it with the two setters, or get one already filled
  // from the manager's createEvent.
  py::class_<AvEvent>(module, "AvEvent")
      .def(py::init<>())
      .def("getType", method<AvEvent>(&AvEvent::getType), "Returns the event type.")
      .def("setType", method<AvEvent>(&AvEvent::setType), py::arg("type"), "Sets the event type.")
      .def("getParameters", method<AvEvent>(&AvEvent::getParameters),
           "Returns the event parameters.")
      .def("setParameters", method<AvEvent>(&AvEvent::setParameters), py::arg("parameters"),
           "Sets the event parameters.");

  py::class_<AvEventManager>(module, "AvEventManager")
      .def(py::init<>())
      .def(
          "handleEvent",
          [](avpy::Self<AvEventManager> self, avpy::Arg<AvEvent> event, double time) {
            // A named local lives until the lambda ends, so it covers the whole of handleEvent and
            // whatever handler that runs. An unnamed temporary would be gone before the next line.
            avpy::HostCall call;
            self->handleEvent(event.ptr, time);
          },
          py::arg("event"), py::arg("time"), "Processes an event by the appropriate event handler.")
      .def(
          "addEventHandler",
          [](avpy::Self<AvEventManager> self, const std::string& type,
             avpy::Arg<AvEventHandler> handler) {
            // The manager holds the handler without owning it; one made in Python stays alive
            // while it is registered.
            self->addEventHandler(type, handler.ptr);
            // Pins handler.source, the Python side of the argument, and not the raw pointer given
            // to the manager. It runs after the registration, so an exception there leaves no pin.
            avpy::pin(self.ptr, handlerKey(type), handler.source);
          },
          py::arg("type"), py::arg("handler"))
      .def(
          "removeEventHandler",
          [](avpy::Self<AvEventManager> self, const std::string& type) {
            // The manager lets go first: dropping the pin may free the handler, and the manager
            // must not still hold its pointer at that moment.
            self->removeEventHandler(type);
            avpy::unpin(self.ptr, handlerKey(type));
          },
          py::arg("type"))
      .def("getNumHandlers", method<AvEventManager>(&AvEventManager::getNumEventHandlers),
           "Gets the number of event handlers.")
      .def("getEventHandler", method<AvEventManager>(&AvEventManager::getEventHandler),
           py::arg("type"))
      .def(
          "createEvent",
          [](avpy::Self<AvEventManager> self, const std::string& type,
             const std::string& parameters) {
            // The caller owns a new event: Python does, so it is freed with its object.
            return py::cast(self->createEvent(type, parameters),
                            py::return_value_policy::take_ownership);
          },
          py::arg("type"), py::arg("parameters"),
          "Creates an event of a given type with given parameters.");
}
