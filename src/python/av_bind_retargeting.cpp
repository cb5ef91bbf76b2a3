// Retargeting between skeleton pairs and the scene's registry of them.
#include "python/av_binding.h"
#include "python/av_python_module.h"
#include "skeleton/av_retarget.h"
#include "skeleton/av_retarget_manager.h"

namespace py = pybind11;
using avpy::method;

// Lets scripts create a retarget for a source and target skeleton, initialise it with two joint
// lists, and then map joint rotations and translations through it one joint at a time.
void bindRetargeting(py::module_& module) {
  using Manager = AvRetargetManager;
  // The order of the names matters: getRetarget("a", "b") and getRetarget("b", "a") ask for
  // different pairs, and no type error shows a swap. A manager made with the constructor is
  // separate from the scene's own.
  py::class_<Manager>(module, "AvRetargetManager")
      .def(py::init<>())
      .def("createRetarget", method<Manager>(&Manager::createRetarget), py::arg("sourceName"),
           py::arg("targetName"), "Create a retarget instance for the source/target skeleton pair.")
      .def("getRetarget", method<Manager>(&Manager::getRetarget), py::arg("sourceName"),
           py::arg("targetName"), "Get the retarget instance for the source/target skeleton pair.");

  using Names = std::vector<std::string>;
  // The cast on initRetarget picks one signature, and Names& must match the member's parameters
  // exactly, without const, or it will not compile.
  py::class_<AvRetarget>(module, "AvRetarget")
      .def(py::init<>())
      .def("initRetarget",
           method<AvRetarget>(
               static_cast<bool (AvRetarget::*)(Names&, Names&)>(&AvRetarget::initRetarget)),
           py::arg("endJoints"), py::arg("relativeJoints"), "Initialize retarget instance.")
      .def("applyRetargetJointRotation",
           method<AvRetarget>(&AvRetarget::applyRetargetJointRotation), py::arg("joint"),
           py::arg("q"), "Apply retargeting on the joint rotation.")
      .def("applyRetargetJointTranslation",
           method<AvRetarget>(&AvRetarget::applyRetargetJointTranslation), py::arg("joint"),
           py::arg("v"), "Apply retargeting on the joint translation.");
}
