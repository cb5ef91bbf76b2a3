// Each character's reach set-up and the scene's manager of them.
#include "python/av_binding.h"
#include "python/av_python_module.h"
#include "scene/av_character.h"
#include "scene/av_reach.h"
#include "scene/av_reach_manager.h"
#include "skeleton/av_motion.h"

namespace py = pybind11;
using avpy::method;

// Lets scripts set up reaching for a character. The manager creates or finds a reach engine by
// character name; the script then fills that engine with motions, each given with a side, chooses
// hand poses and an interpolation type, and calls build with the character. Build works from the
// motions already added, so adding them and setting the interpolation type come before it. Neither
// class has a base, so nothing else has to be registered ahead of them for the class definitions
// to succeed.
void bindReach(py::module_& module) {
  // No constructor is bound, so a script cannot make an AvReach itself and has to go through
  // AvReachManager. The hand poses are set and read per side, as are the motion lists, but
  // getNumMotions takes no side; for one side, a script can take the length of
  // getMotionNames(side). The py::arg names are part of the interface: renaming one breaks scripts
  // that pass that argument by keyword.
  py::class_<AvReach>(module, "AvReach")
      .def("getCharacter", method<AvReach>(&AvReach::getCharacter),
           "Returns the character associated with this reach engine.")
      .def("copy", method<AvReach>(&AvReach::copy), "Copies the reach engine.")
      .def("addMotion", method<AvReach>(&AvReach::addMotion), py::arg("side"), py::arg("motion"),
           "Adds a motion to the reach engine.")
      .def("removeMotion", method<AvReach>(&AvReach::removeMotion), py::arg("side"),
           py::arg("motion"), "Removes a motion from the reach engine.")
      .def("getNumMotions", method<AvReach>(&AvReach::getNumMotions),
           "Returns the number of motions in the reach engine.")
      .def("getMotionNames", method<AvReach>(&AvReach::getMotionNames), py::arg("side"),
           "Returns the names of the motions used in the reach engine.")
      .def("build", method<AvReach>(&AvReach::build), py::arg("character"),
           "Constructs the reach engine using the exisiting motions.")
      .def("setGrabHandMotion", method<AvReach>(&AvReach::setGrabHandMotion), py::arg("side"),
           py::arg("motion"), "Sets the hand pose to be used during grasping.")
      .def("getGrabHandMotion", method<AvReach>(&AvReach::getGrabHandMotion), py::arg("side"),
           "Gets the hand pose to be used during grasping.")
      .def("setReleaseHandMotion", method<AvReach>(&AvReach::setReleaseHandMotion),
           py::arg("side"), py::arg("motion"),
           "Sets the hand pose to be used when releasing an object.")
      .def("getReleaseHandMotion", method<AvReach>(&AvReach::getReleaseHandMotion),
           py::arg("side"), "Gets the hand pose to be used when releasing an object.")
      .def("setReachHandMotion", method<AvReach>(&AvReach::setReachHandMotion), py::arg("side"),
           py::arg("motion"), "Sets the hand pose to be used when reaching for an object.")
      .def("getReachHandMotion", method<AvReach>(&AvReach::getReachHandMotion), py::arg("side"),
           "Gets the hand pose to be used when reaching for an object.")
      .def("setPointHandMotion", method<AvReach>(&AvReach::setPointHandMotion), py::arg("side"),
           py::arg("motion"))
      .def("getPointHandMotion", method<AvReach>(&AvReach::getPointHandMotion), py::arg("side"))
      .def("setInterpolatorType", method<AvReach>(&AvReach::setInterpolatorType),
           py::arg("type"), "Set the interpolation type when building the reach engine")
      .def("getInterpolatorType", method<AvReach>(&AvReach::getInterpolatorType),
           "Gets the interpolation type used building the reach engine")
      .def("isPawnAttached", method<AvReach>(&AvReach::isPawnAttached), py::arg("pawnName"),
           "Return True is the pawn is currently attached to the character's hand.");

  // Creating and finding take a character name, but removeReach takes the reach object itself. A
  // script that knows just the name calls getReach(characterName) first and passes the result on.
  // The manager has no constructor here either; scripts get it from the scene's getReachManager.
  py::class_<AvReachManager>(module, "AvReachManager")
      .def("createReach", method<AvReachManager>(&AvReachManager::createReach),
           py::arg("characterName"), "Creates a reach engine for a character.")
      .def("removeReach", method<AvReachManager>(&AvReachManager::removeReach), py::arg("reach"),
           "Removes a reach engine for a character")
      .def("getNumReaches", method<AvReachManager>(&AvReachManager::getNumReaches),
           "Returns the number of reach engines present.")
      .def("getReach", method<AvReachManager>(&AvReachManager::getReach),
           py::arg("characterName"), "Returns a reach engine for a given character.");
}
