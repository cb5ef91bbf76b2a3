/*
 * Adds the asset calls of a C++ class to its Python class: making and finding skeletons, keeping
 * search paths, loading from them, and counting and listing what was loaded. The work is one
 * function template, so an owner's bind function makes the class object first and then passes it
 * in, as the asset manager's does. Paths are added by kind, loadAssets reads from them, and the
 * lookups by name follow. Nothing is stored here; every call goes straight to the owner object.
 */
#pragma once

#include <string>

#include "python/av_binding.h"
#include "python/av_shared_holder.h"
#include "skeleton/av_motion.h"
#include "skeleton/av_skeleton.h"

// The asset operations, which the scene offers under the same names as the asset manager.
namespace AVPY_NAMESPACE {

// Owner is the C++ class being bound and must have a member for every name used below, or the
// instantiation does not compile. Options takes up whatever else the class_ was declared with,
// such as the AvObject base of the asset manager, so the caller needs no explicit template
// arguments.
template <class Owner, class... Options>
void bindAssetOperations(pybind11::class_<Owner, Options...>& owner) {
  // The class object is extended in place, and the caller can add its own methods before or after.
  // The py::arg names are part of the script interface: a script may write addAssetPath(kind=...,
  // path=...), so renaming one breaks such calls. None has a default, so leaving one out raises a
  // TypeError.
  owner
      .def(
          "createSkeleton",
          [](Self<Owner> self, const std::string& name) {
            // A new skeleton, the caller's: Python's while no pawn holds it.
            return holdShared(self->createSkeleton(name));
          },
          py::arg("name"), "Creates a new skeleton given a skeleton definition.")
      .def("getSkeleton", method<Owner>(&Owner::getSkeleton), py::arg("name"),
           "Returns the skeleton object given its name. \n Input: skeleton name \nOutput: "
           "skeleton object")
      .def("addAssetPath", method<Owner>(&Owner::addAssetPath), py::arg("kind"), py::arg("path"),
           "Add path resource given path type and actual path string. \n Input: "
           "type(can be seq|me|ME), path \n Output: NULL")
      .def("removeAssetPath", method<Owner>(&Owner::removeAssetPath), py::arg("kind"),
           py::arg("path"),
           "Removes a  path resource given path type and actual path string. \n Input: "
           "type(can be cript|motion|audio), path \n Output: NULL")
      .def("removeAllAssetPaths", method<Owner>(&Owner::removeAllAssetPaths), py::arg("kind"),
           "Removes all paths resource given path type and actual path string. \n Input: "
           "type(can be script|motion|audio), path \n Output: NULL")
      .def("getAssetPaths", method<Owner>(&Owner::getAssetPaths), py::arg("kind"),
           "Returns a list of all path names for a given type: seq, me, audio, mesh.")
      .def("getLocalAssetPaths", method<Owner>(&Owner::getLocalAssetPaths), py::arg("kind"),
           "Returns a list of all path names for a given type excluding the media path: seq, "
           "me, audio, mesh.")
      .def("loadAssets", method<Owner>(&Owner::loadAssets),
           "Loads the skeletons and motions from the asset paths.")
      .def("loadAssetsFromPath", method<Owner>(&Owner::loadAssetsFromPath), py::arg("path"),
           "Loads the skeletons and motions from a given path. The path will not be stored for "
           "later use.")
      .def("addMotions", method<Owner>(&Owner::addMotions), py::arg("path"), py::arg("recurse"),
           "Add motion resource given filepath and recursive flag. \n Input: path, recursive "
           "flag(boolean variable indicating whether to tranverse all the children "
           "directories) \n Output: NULL")
      .def("getMotion", method<Owner>(&Owner::getMotion), py::arg("name"),
           "Returns a the motion of given name.")
      .def("getNumMotions", method<Owner>(&Owner::getNumMotions),
           "Returns the number of motions available.")
      .def("getMotionNames", method<Owner>(&Owner::getMotionNames),
           "Returns the names of motions available.")
      .def("getNumSkeletons", method<Owner>(&Owner::getNumSkeletons),
           "Returns the number of skeletons available.")
      .def("getSkeletonNames", method<Owner>(&Owner::getSkeletonNames),
           "Returns a list of all skeleton names.\n Input: NULL \nOutput: list of skeleton "
           "names");
}

}  // namespace avpy
