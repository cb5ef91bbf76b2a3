// Gesture maps, their mappings and the scene's registry of them.
#include "bml/av_gesture_map.h"
#include "bml/av_gesture_map_manager.h"
#include "python/av_binding.h"
#include "python/av_python_module.h"

namespace py = pybind11;
using avpy::method;

// Lets scripts create gesture maps under a name, fill them with mappings from gesture attributes
// to animations, and query them. The usual path starts at the manager, which creates or finds a
// map; the script then adds mappings to it and looks gestures up by their attributes or by index.
void bindGestureMaps(py::module_& module) {
  // A mapping is handed out as a copy: it has nothing a script could read or change, and a
  // copy stays valid whatever becomes of its map.
  py::class_<AvGestureMap::GestureInfo>(module, "GestureInfo").def(py::init<>());

  using Map = AvGestureMap;
  // addGestureMapping takes the animation first and then lexeme, type, hand, style and posture.
  // getGestureByInfo takes those same five in the same order and adds a policy at the end, so both
  // argument lists have to change together. The index calls reach entries directly, and
  // getNumMappings gives the count for walking them.
  py::class_<Map>(module, "AvGestureMap")
      .def(py::init<>())
      .def("addGestureMapping", method<Map>(&Map::addGestureMapping), py::arg("animation"),
           py::arg("lexeme"), py::arg("type"), py::arg("hand"), py::arg("style"),
           py::arg("posture"),
           "Add a gesture mapping. Input: name of the animation/state, type, posture, hand. "
           "Output: null")
      .def("getGestureByInfo", method<Map>(&Map::getGestureByInfo), py::arg("lexeme"),
           py::arg("type"), py::arg("hand"), py::arg("style"), py::arg("posture"),
           py::arg("policy"),
           "Return a gesture given the type and hand of the gesture. Input: type, hand, style. "
           "Output: corresponding gesture name")
      .def("getGestureByIndex", method<Map>(&Map::getGestureByIndex), py::arg("index"),
           "Return a gesture given the index inside the map.")
      .def("getGestureAnimation", method<Map>(&Map::getGestureAnimation), py::arg("index"),
           "Return the animation name associated with the gesture index")
      .def("getNumMappings", method<Map>(&Map::getNumMappings),
           "Return a number of entries inside the map.")
      .def("validate", method<Map>(&Map::validate),
           "Gives feedback about gestures in the gesture map; reports missing idle poses or "
           "motions.");

  using Manager = AvGestureMapManager;
  // The name given to createGestureMap is the key for getGestureMap and removeGestureMap. None of
  // these calls accepts an existing map, so one that a script constructs itself is not registered
  // here.
  py::class_<Manager>(module, "AvGestureMapManager")
      .def(py::init<>())
      .def("createGestureMap", method<Manager>(&Manager::createGestureMap), py::arg("name"),
           "Creates a gesture map for a character.")
      .def("removeGestureMap", method<Manager>(&Manager::removeGestureMap), py::arg("name"),
           "Remove a gesture map for a character given character name.")
      .def("getNumGestureMaps", method<Manager>(&Manager::getNumGestureMaps),
           "Return number of gesture maps in the scene.")
      .def("getGestureMap", method<Manager>(&Manager::getGestureMap), py::arg("name"),
           "Return gesture map given character name.");
}
