// Joint-name maps and the scene's registry of them.
#include "python/av_binding.h"
#include "python/av_python_module.h"
#include "skeleton/av_joint_map.h"
#include "skeleton/av_joint_map_manager.h"
#include "skeleton/av_motion.h"
#include "skeleton/av_skeleton.h"

namespace py = pybind11;
using avpy::method;

// Exposes joint maps and their manager to Python as two independent classes with no shared base. A
// script edits a map pair by pair, then hands it a motion or skeleton to apply to, in the forward
// or inverse direction. Named maps come from the manager, which finds, makes and removes them by
// name. Each binding goes through avpy::method, so the Python call reaches the C++ member of the
// same name.
void bindJointMaps(py::module_& module) {
  using Map = AvJointMap;
  // A script can build a map directly with AvJointMap(), but the manager's methods below take only
  // names, so such a map cannot be entered in a manager from here. No py::arg has a default, so
  // guessMapping needs both skeleton and verbose on each call. The argument names are usable as
  // keywords, which makes renaming one a breaking change for scripts.
  py::class_<Map>(module, "AvJointMap")
      .def(py::init<>())
      .def("setMapping", method<Map>(&Map::setMapping), py::arg("source"), py::arg("target"),
           "Sets the mapping from one joint name to another.")
      .def("removeMapping", method<Map>(&Map::removeMapping), py::arg("source"),
           "Removes a mapping from a given joint to whichever joint is mapped.")
      .def("getMapTarget", method<Map>(&Map::getMapTarget), py::arg("source"),
           "Returns the target joint for a given mapping.")
      .def("getMapSource", method<Map>(&Map::getMapSource), py::arg("target"),
           "Returns the source joint for a given mapping.")
      .def("getNumMappings", method<Map>(&Map::getNumMappings),
           "Returns the number of joint mappings.")
      .def("getSource", method<Map>(&Map::getSource), py::arg("index"),
           "Returns the source joint of the nth mapping.")
      .def("getTarget", method<Map>(&Map::getTarget), py::arg("index"),
           "Returns the target joint of the nth mapping.")
      .def("applyMotion", method<Map>(&Map::applyMotion), py::arg("motion"),
           "Applies the current joint mapping to a motion.")
      .def("applyMotionRecurse", method<Map>(&Map::applyMotionRecurse), py::arg("directory"),
           "Applies the current joint mapping to all motions that originally came from the "
           "given directories.")
      .def("applySkeleton", method<Map>(&Map::applySkeleton), py::arg("skeleton"))
      .def("applyMotionInverse", method<Map>(&Map::applyMotionInverse), py::arg("motion"),
           "Applies the inverse joint mapping to a motion.")
      .def("applySkeletonInverse", method<Map>(&Map::applySkeletonInverse), py::arg("skeleton"))
      .def("guessMapping", method<Map>(&Map::guessMapping), py::arg("skeleton"), py::arg("verbose"),
           "Automatic joint name matching to standard Avatera names.")
      // Copies: a list that changed the map's own bookkeeping would misreport what was mapped.
      .def("getMappedMotions", method<Map>(&Map::getMappedMotions),
           "Returns a list of the motions that have been mapped by this joint map.")
      .def("getMappedSkeletons", method<Map>(&Map::getMappedSkeletons),
           "Returns a list of the skeletons that have been mapped by this joint map.");

  using Manager = AvJointMapManager;
  // The manager is bound after the map, but pybind11 looks up argument and result types at call
  // time, so only base classes impose an order of registration. Calls that remove maps work by
  // name and take no map object.
  py::class_<Manager>(module, "AvJointMapManager")
      .def(py::init<>())
      .def("getJointMap", method<Manager>(&Manager::getJointMap), py::arg("name"),
           "Returns the joint map associated with a given name.")
      .def("createJointMap", method<Manager>(&Manager::createJointMap), py::arg("name"),
           "Creates a joint map with a given name. Returns null is the map already exists.")
      .def("getJointMapNames", method<Manager>(&Manager::getJointMapNames),
           "Returns the names of all joint maps.")
      .def("removeJointMap", method<Manager>(&Manager::removeJointMap), py::arg("name"),
           "Removes a joint map of a given name.")
      .def("removeAllJointMaps", method<Manager>(&Manager::removeAllJointMaps),
           "Removes all the joint maps.");
}
