// Skeletons and their joints.
#include "gm/kcom_log.h"
#include "python/av_binding.h"
#include "python/av_python_module.h"
#include "python/av_shared_holder.h"
#include "skeleton/av_joint.h"
#include "skeleton/av_skeleton.h"

namespace py = pybind11;
using avpy::Arg;
using avpy::method;
using avpy::Self;

namespace {

// Climbs from joint to the root through the parent links and compares each joint on the way,
// starting with joint itself. In a chain hips, spine, neck, asking whether hips is above neck
// visits neck, spine and hips and gives true; asking whether neck is above hips visits only hips
// and gives false.
bool isAncestorOrSelf(const SkJoint* candidate, const SkJoint* joint) {
  // The walk ends only because the parent links hold no loop, which is what addChildJoint uses
  // this test to preserve. A null joint skips the loop and gives false.
  for (const SkJoint* j = joint; j; j = j->parent())
    if (j == candidate) return true;
  return false;
}

// Joints are linked by plain pointers and owned by the skeleton whose tree holds them, so a
// script may only hang a free joint (one it made, or one no tree holds) below a joint of a
// skeleton: a loop would make every walk of the tree endless, and a joint in two trees would be
// freed twice. The skeleton takes over a joint that Python owned.
void addChildJoint(AvJoint* parent, const Arg<AvJoint>& child) {
  // None adds nothing and is not reported.
  if (!child.ptr) return;
  // Stays null as long as no rule objects; the first rule that does supplies the reason for the
  // log.
  const char* refused = nullptr;
  // A joint fresh from a script has neither parent nor skeleton and passes every test on the
  // child. The root of another skeleton has no parent either, so only the last test stops it. A
  // root hung below a joint of its own tree is caught as an ancestor.
  if (!parent->skeleton())
    refused = "the parent belongs to no skeleton";
  else if (isAncestorOrSelf(child.ptr, parent))
    refused = "it is the parent itself or one of its ancestors";
  else if (child.ptr->parent())
    refused = "it has a parent already";
  else if (child.ptr->skeleton() && child.ptr->skeleton() != parent->skeleton())
    refused = "it belongs to another skeleton";
  // A refusal is logged, not raised: the script goes on, the tree is unchanged and Python keeps
  // the joint if it owned it.
  if (refused) {
    LOG("ERROR: AvJoint.addChild: joint '%s' is not added below '%s': %s.",
        child.ptr->getName().c_str(), parent->getName().c_str(), refused);
    return;
  }
  // Linking comes before the change of owner. If ownership went first and addChild threw, the
  // joint would be in no tree and Python would no longer free it.
  parent->addChild(child.ptr);
  // Without this, a joint made by a script would be freed with its Python object while the tree
  // still pointed to it. For a joint that Python does not own, such as one obtained from getJoint,
  // the call does nothing.
  avpy::giveToEngine(child.source, child.ptr);
}

}  // namespace

// AvObject must be registered before this runs, as both classes name it as their base. The two
// classes may refer to each other in their methods, since pybind11 looks up argument and result
// classes when a call is made.
void bindSkeletons(py::module_& module) {
  // Skeletons use a shared holder, so their constructors go through initShared and a newly created
  // skeleton is returned through holdShared. Do not pass a skeleton to giveToEngine: it treats the
  // holder as a std::unique_ptr.
  py::class_<AvSkeleton, AvObject, avpy::SharedHolder<AvSkeleton>>(module, "AvSkeleton")
      .def(avpy::initShared<AvSkeleton>())
      .def(avpy::initShared<AvSkeleton, const std::string&>(), py::arg("name"))
      .def("load", method<AvSkeleton>(&AvSkeleton::load), py::arg("fileName"),
           "Loads the skeleton definition from the given skeleton name.")
      .def("save", method<AvSkeleton>(&AvSkeleton::save), py::arg("fileName"),
           "Saves the skeleton definition with the given skeleton name.")
      .def("loadFromString", method<AvSkeleton>(&AvSkeleton::loadFromString), py::arg("text"),
           "Loads the skeleton definition from a string.")
      .def("rescale", method<AvSkeleton>(&AvSkeleton::rescale), py::arg("newScale"),
           "Adjust the skeleton size to scale ratio")
      .def("getName", method<AvSkeleton>(&AvObject::getName), "Returns the name of the skeleton.")
      .def("getFileName", method<AvSkeleton>(&AvSkeleton::getFileName),
           "Returns the original filename where the skeleton was loaded from.")
      .def("getNumJoints", method<AvSkeleton>(&AvSkeleton::getNumJoints),
           "Returns the number of joints for this skeleton.")
      .def("getJointNames", method<AvSkeleton>(&AvSkeleton::getJointNames),
           "Returns the joint names for this skeleton.")
      .def("getJointByName", method<AvSkeleton>(&AvSkeleton::getJointByName), py::arg("name"),
           "Returns the joint of a given name.")
      .def("getJoint", method<AvSkeleton>(&AvSkeleton::getJoint), py::arg("index"),
           "Returns the joint with a given index.")
      .def("getNumChannels", method<AvSkeleton>(&AvSkeleton::getNumChannels),
           "Returns the number of the channels inside the skeleton.")
      .def("getChannelType", method<AvSkeleton>(&AvSkeleton::getChannelType), py::arg("index"),
           "Returns the type of the channel of a given index.")
      .def("getChannelSize", method<AvSkeleton>(&AvSkeleton::getChannelSize), py::arg("index"),
           "Returns the size of the channel given index.")
      .def(
          "createSkelWithoutPreRot",
          [](Self<AvSkeleton> self, const std::string& name) {
            // The new skeleton belongs to the caller.
            return avpy::holdShared(self->createSkelWithoutPreRot(name.c_str()));
          },
          py::arg("name"),
          "Create a new standard T-pose skel from source but without pre-rotations")
      .def("orientJointsLocalAxesToWorld",
           method<AvSkeleton>(&AvSkeleton::orientJointsLocalAxesToWorld),
           "Orient skeleton joints local axes to match world coordinate axes (Y-up Z-front)");

  // Joints keep pybind11's default holder, std::unique_ptr, because giveToEngine reads and
  // releases exactly that. Giving this class another holder means changing giveToEngine too. A
  // joint made here belongs to Python until addChildJoint hands it over.
  py::class_<AvJoint, AvObject>(module, "AvJoint")
      .def(py::init<>())
      .def("setName", method<AvJoint>(&AvJoint::setName), py::arg("name"),
           "Set the name of the joint.")
      .def("getName", method<AvJoint>(&AvJoint::getName), "Returns the name of the joint.")
      .def("getParent", method<AvJoint>(&AvJoint::getParent), "Returns the parent joint.")
      .def(
          "setParent",
          [](Self<AvJoint> self, Arg<AvJoint> parent) {
            // None does not detach the joint: the request is logged and the joint stays where it
            // is.
            if (!parent.ptr) {
              LOG("ERROR: AvJoint.setParent: joint '%s' is not taken out of its tree.",
                  self->getName().c_str());
              return;
            }
            // The Python object of self, which owns the joint when a script made it.
            const py::object child = py::cast(self.ptr);
            // Setting a parent is adding a child seen from the other end, so the same rules and
            // the same change of owner apply. Arg holds only a borrowed handle, so the local
            // object above must keep its reference until the call returns.
            addChildJoint(parent.ptr, Arg<AvJoint>{self.ptr, child});
          },
          py::arg("parent"), "Sets the parent joint.")
      .def("getNumChildren", method<AvJoint>(&AvJoint::getNumChildren),
           "Returns the number of child joints.")
      .def("getChild", method<AvJoint>(&AvJoint::getChild), py::arg("index"),
           "Returns the child joint with a given index.")
      .def("getSkeleton", method<AvJoint>(&AvJoint::getSkeleton), "Returns the skeleton.")
      .def(
          "setSkeleton",
          [](Self<AvJoint> self, Arg<AvSkeleton> skeleton) {
            // A joint's skeleton is the one whose tree holds it, which owns it; pointing it at
            // another would leave it to be freed by one and walked by the other.
            if (skeleton.ptr != self->skeleton()) {
              // A free joint has a null skeleton, so naming any skeleton for it ends here, as does
              // None for a joint that has one.
              LOG("ERROR: AvJoint.setSkeleton: joint '%s' keeps its skeleton; a free joint "
                  "joins one through addChild.",
                  self->getName().c_str());
              return;
            }
            // Reached only with the skeleton the joint already reports, or None when it has none,
            // so a script cannot move a joint between skeletons this way.
            self->setSkeleton(skeleton.ptr);
          },
          py::arg("skeleton"), "Sets the skeleton.")
      .def("getOffset", method<AvJoint>(&AvJoint::getOffset),
           "Returns the offset of the joint from the parent joint.")
      .def("setOffset", method<AvJoint>(&AvJoint::setOffset), py::arg("v"),
           "Sets the offset of the joint from the parent joint.")
      .def("getIndex", method<AvJoint>(&AvJoint::getIndex),
           "Returns the index of the joint in current skeleton.")
      .def("getPosition", method<AvJoint>(&AvJoint::getPosition),
           "Returns the current position of the joint in global coordinates.")
      .def("getQuat", method<AvJoint>(&AvJoint::getQuaternion),
           "Returns the current quaterion of the joint in global coordinates.")
      .def("getMatrixGlobal", method<AvJoint>(&AvJoint::getMatrixGlobal),
           "Returns the matrix of the joint in global coordinates.")
      .def("getMatrixLocal", method<AvJoint>(&AvJoint::getMatrixLocal),
           "Returns the matrix of the joint in local coordinates.")
      .def(
          "addChild",
          [](Self<AvJoint> self, Arg<AvJoint> child) { addChildJoint(self.ptr, child); },
          py::arg("child"), "Add a child joint to current joint.")
      .def("setUseRotation", method<AvJoint>(&AvJoint::setUseRotation), py::arg("flag"),
           "Allows the joint to use rotation channels.")
      .def("getUseRotation", method<AvJoint>(&AvJoint::isUseRotation),
           "Determines if the joint uses rotation channels.")
      .def("setUsePosition", method<AvJoint>(&AvJoint::setUsePosition), py::arg("axis"),
           py::arg("flag"), "Allows the joint to use position channels.")
      .def("isUsePosition", method<AvJoint>(&AvJoint::isUsePosition), py::arg("axis"),
           "Determines if the joint uses position channels.")
      .def("getMass", method<AvJoint>(&AvJoint::getMass), "Gets the mass of the joint.")
      .def("setMass", method<AvJoint>(&AvJoint::setMass), py::arg("m"),
           "Sets the mass of the joint.")
      .def("getPrerotation", method<AvJoint>(&AvJoint::getPrerotation),
           "Returns the prerotation values for the joint.")
      .def("setPrerotation", method<AvJoint>(&AvJoint::setPrerotation), py::arg("q"),
           "Sets the prerotation values for the joint.")
      .def("getPostrotation", method<AvJoint>(&AvJoint::getPostrotation),
           "Returns the postrotation values for the joint.")
      .def("setPostrotation", method<AvJoint>(&AvJoint::setPostrotation), py::arg("q"),
           "Sets the postrotation values for the joint.");
}
