// Joint-name maps and the scene's registry of them.
#include "python/av_binding.h"
#include "python/av_python_module.h"
#include "skeleton/av_joint_map.h"
#include "skeleton/av_joint_map_manager.h"
#include "skeleton/av_motion.h"
#include "skeleton/av_skeleton.h"

namespace py = pybind11;
using avpy::method;

void bindJointMaps(py::module_& module) {
  using Map = AvJointMap;
  py::class_<Map>(module, "AvJointMap")
      .def(py::init<>())
      .def("setMapping", method<Map>(&Map::setMapping),
           "Sets the mapping from one joint name to another.")
      .def("removeMapping", method<Map>(&Map::removeMapping),
           "Removes a mapping from a given joint to whichever joint is mapped.")
      .def("getMapTarget", method<Map>(&Map::getMapTarget),
           "Returns the target joint for a given mapping.")
      .def("getMapSource", method<Map>(&Map::getMapSource),
           "Returns the source joint for a given mapping.")
      .def("getNumMappings", method<Map>(&Map::getNumMappings),
           "Returns the number of joint mappings.")
      .def("getSource", method<Map>(&Map::getSource),
           "Returns the source joint of the nth mapping.")
      .def("getTarget", method<Map>(&Map::getTarget),
           "Returns the target joint of the nth mapping.")
      .def("applyMotion", method<Map>(&Map::applyMotion),
           "Applies the current joint mapping to a motion.")
      .def("applyMotionRecurse", method<Map>(&Map::applyMotionRecurse),
           "Applies the current joint mapping to all motions that originally came from the "
           "given directories.")
      .def("applySkeleton", method<Map>(&Map::applySkeleton))
      .def("applyMotionInverse", method<Map>(&Map::applyMotionInverse),
           "Applies the inverse joint mapping to a motion.")
      .def("applySkeletonInverse", method<Map>(&Map::applySkeletonInverse))
      .def("guessMapping", method<Map>(&Map::guessMapping),
           "Automatic joint name matching to standard Avatera names.")
      // Copies: a list that changed the map's own bookkeeping would misreport what was mapped.
      .def("getMappedMotions", method<Map>(&Map::getMappedMotions),
           "Returns a list of the motions that have been mapped by this joint map.")
      .def("getMappedSkeletons", method<Map>(&Map::getMappedSkeletons),
           "Returns a list of the skeletons that have been mapped by this joint map.");

  using Manager = AvJointMapManager;
  py::class_<Manager>(module, "AvJointMapManager")
      .def(py::init<>())
      .def("getJointMap", method<Manager>(&Manager::getJointMap),
           "Returns the joint map associated with a given name.")
      .def("createJointMap", method<Manager>(&Manager::createJointMap),
           "Creates a joint map with a given name. Returns null is the map already exists.")
      .def("getJointMapNames", method<Manager>(&Manager::getJointMapNames),
           "Returns the names of all joint maps.")
      .def("removeJointMap", method<Manager>(&Manager::removeJointMap),
           "Removes a joint map of a given name.")
      .def("removeAllJointMaps", method<Manager>(&Manager::removeAllJointMaps),
           "Removes all the joint maps.");
}
