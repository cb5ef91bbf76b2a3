// The steering service and the characters' steering agents.
#include "python/av_binding.h"
#include "python/av_python_module.h"
#include "world/av_steer_agent.h"
#include "world/av_steer_manager.h"

namespace py = pybind11;
using avpy::method;

// AvSteerManager is declared as an AvService, so bindSimulationAndServices must run first. The
// base also gives scripts setEnable and isEnable on the manager and lets it be passed to
// addService.
void bindSteering(py::module_& module) {
  // No constructor is bound, so a script cannot make a manager of its own. The script name
  // createSteerAgent is bound to the engine's createAgent, so a search for the script name does
  // not lead to the C++ method.
  py::class_<AvSteerManager, AvService>(module, "AvSteerManager")
      .def("createSteerAgent", method<AvSteerManager>(&AvSteerManager::createAgent),
           py::arg("name"), "Create a steer agent.")
      .def("removeSteerAgent", method<AvSteerManager>(&AvSteerManager::removeSteerAgent),
           py::arg("name"), "Remove a steer agent.")
      .def("getNumSteerAgents", method<AvSteerManager>(&AvSteerManager::getNumSteerAgents),
           "Return number of steer agents.")
      .def("getSteerAgent", method<AvSteerManager>(&AvSteerManager::getSteerAgent),
           py::arg("name"), "Return steer agent given its name.")
      .def("getSteerAgentNames", method<AvSteerManager>(&AvSteerManager::getSteerAgentNames),
           "Return steer agent names.")
      .def("start", method<AvSteerManager>(&AvSteerManager::start), "Start the steer simulation.")
      .def("stop", method<AvSteerManager>(&AvSteerManager::stop), "Stop the steer simulation.");
}

// Methods that return an agent pointer need this registration by the time they are called, not
// when they are bound; pybind11 raises TypeError for a result of an unregistered class.
void bindSteerAgents(py::module_& module) {
  // Scripts cannot construct agents. The prefix and the type are forwarded as given, with no check
  // in the binding.
  py::class_<AvSteerAgent>(module, "AvSteerAgent")
      .def("setSteerStateNamePrefix", method<AvSteerAgent>(&AvSteerAgent::setSteerStateNamePrefix),
           py::arg("prefix"),
           "Set the animation state name prefix used for steering, only applies to steering "
           "type locomotion.")
      .def("getSteerStateNamePrefix", method<AvSteerAgent>(&AvSteerAgent::getSteerStateNamePrefix),
           "Gets the animation state name prefix used for steering, only applies to steering "
           "type locomotion.")
      .def("setSteerType", method<AvSteerAgent>(&AvSteerAgent::setSteerType), py::arg("type"),
           "Sets the type of steering locomotion, can be one of the following: basic, example, "
           "procedural")
      .def("getSteerType", method<AvSteerAgent>(&AvSteerAgent::getSteerType),
           "Gets the type of steering locomotion, is one of the following: basic, example, "
           "procedural");
}
