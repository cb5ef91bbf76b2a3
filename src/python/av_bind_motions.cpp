// Motions: frames and channels, editing, joint queries through a connected skeleton, sync
// points, events and metadata.
#include "gm/kcom_log.h"
#include "python/av_binding.h"
#include "python/av_python_module.h"
#include "skeleton/av_joint.h"
#include "skeleton/av_motion.h"
#include "skeleton/av_skeleton.h"

namespace py = pybind11;
using avpy::method;
using avpy::Self;

namespace {

// Editing operations this engine does not have yet: the call is reported and gives None.
template <class... Args>
auto notAvailable(const char* name) {
  // Args is spelled out by the caller although the values are unused: pybind11 still converts each
  // argument, so a call with a wrong count or type raises TypeError before the body runs, and
  // help() shows the full signature. Their number must match the py::arg names beside the binding;
  // footSkateCleanUp has nine of each, one string, one name list, four strings and three floats.
  // The lambda copies the pointer in name, not the text, so name must outlive the module's
  // functions; a string literal does.
  return [name](Self<AvMotion> self, Args...) {
    // No exception is raised, so a script carries on after the call. This line is what tells its
    // user which operation was skipped and on which motion, and for constrain it begins with
    // AvMotion.constrain.
    LOG("WARNING: AvMotion.%s: not available in this engine yet; motion '%s' is unchanged.",
        name, self->getName().c_str());
    // Python receives None here, as it would from a void function. A script that goes on to use
    // the result as a motion has to test for None first.
    return py::none();
  };
}

using Names = std::vector<std::string>;

}  // namespace

// Exposes AvMotion to Python, mostly by forwarding each call to the C++ member of the same name.
// Lambdas stand in where a plain forward is not enough: connect and disconnect also manage the
// lifetime of a skeleton made in Python, and the two align calls hide the member's result. The
// operations built by notAvailable keep their place and signature but only log a warning. Joint
// queries are meant to follow connect, which ties the motion's channels to a skeleton; disconnect
// ends that tie and releases the skeleton.
void bindMotions(py::module_& module) {
  // AvObject is named as the base, so bindObjectModel has to run before this function; pybind11
  // throws while the module loads if a base is not yet registered. In return a motion inherits the
  // attribute methods bound there. A motion made with AvMotion() is held by its Python object
  // through pybind11's default unique_ptr holder. The lambdas for alignToEnd and alignToBegin have
  // no return statement, so Python gets None whatever the members give back, whereas connect
  // passes on the int it receives.
  py::class_<AvMotion, AvObject>(module, "AvMotion")
      .def(py::init<>())
      .def("getMotionFileName", method<AvMotion>(&AvMotion::getMotionFileName),
           "Returns the motion file name. \n Input: NULL \n Output: motion file name")
      .def("getNumFrames", method<AvMotion>(&AvMotion::getNumFrames),
           "Returns the number of frames inside this motion. \n Input: NULL \n Output: number of "
           "frames in the motion")
      .def("getFrameData", method<AvMotion>(&AvMotion::getFrameData), py::arg("frame"),
           "Returns the frame data given frame index. \n Input: frame index \n Output: a list of "
           "frame data")
      .def("getFrameSize", method<AvMotion>(&AvMotion::getFrameSize),
           "Returns the frame size. \n Input: NULL \n Output: frame size (how many data does one "
           "frame include)")
      .def("getNumChannels", method<AvMotion>(&AvMotion::getNumChannels),
           "Returns the number of channels for this motion. \n Input: NULL \n Output: number of "
           "channels for this motion")
      .def("getChannels", method<AvMotion>(&AvMotion::getChannels),
           "Returns the channels + type inside the skeleton. \n Input: NULL \n Output: channel "
           "name and type")
      .def("checkSkeleton", method<AvMotion>(&AvMotion::checkSkeleton), py::arg("skeletonName"),
           "Print out all the motion channels and compare it with the given skeleton channels. "
           "Mark '+' in front if the skeleton channel exists in the motion. \n Input: skeleton "
           "file name \n Output: NULL")
      .def(
          "connect",
          [](Self<AvMotion> self, avpy::Arg<AvSkeleton> skeleton) {
            // The motion keeps the skeleton without owning it: one made in Python stays alive
            // while the motion is connected to it.
            const int matched = self->connect(skeleton.ptr);
            // The pin comes after connect, so if connect throws, the pin is not touched and still
            // matches what was connected before. It is tied to the motion under a text key, and
            // skeleton.source is the Python object behind the pointer just handed over. The int is
            // stored first because the pin has to happen before returning.
            avpy::pin(self.ptr, "connected skeleton", skeleton.source);
            return matched;
          },
          py::arg("skeleton"),
          "Connect current motion to a skeleton object so the channels inside the motion are "
          "mapped to the channels inside skeleton. \n Input: Skeleton Object \n Output: NULL")
      .def("disconnect",
           [](Self<AvMotion> self) {
             // The motion must let go of the skeleton before the pin is dropped. Unpinning may
             // release the last Python reference and destroy the skeleton, and the motion would
             // then be disconnecting from freed memory.
             self->disconnect();
             // The key has to be the same text that connect uses. With a different one the
             // skeleton would stay pinned to a motion that no longer refers to it.
             avpy::unpin(self.ptr, "connected skeleton");
           })
      .def("mirror", method<AvMotion>(&AvMotion::mirror), py::arg("newName"),
           py::arg("skeletonName"))
      .def("mirrorChildren", method<AvMotion>(&AvMotion::mirrorChildren), py::arg("newName"),
           py::arg("skeletonName"), py::arg("parentJointName"))
      .def("retarget", method<AvMotion>(&AvMotion::retarget), py::arg("newName"),
           py::arg("sourceSkeletonName"), py::arg("targetSkeletonName"), py::arg("endJoints"),
           py::arg("relativeJoints"), py::arg("offsets"))
      .def("footSkateCleanUp",
           notAvailable<const std::string&, Names&, const std::string&, const std::string&,
                        const std::string&, const std::string&, float, float, float>(
               "footSkateCleanUp"),
           py::arg("newName"), py::arg("footJoints"), py::arg("sourceSkeletonName"),
           py::arg("sourceMotionName"), py::arg("targetSkeletonName"), py::arg("rootJointName"),
           py::arg("floorHeight"), py::arg("heightBand"), py::arg("speedThreshold"))
      .def("constrain",
           notAvailable<const std::string&, const std::string&, const std::string&,
                        const std::string&, Names&, Names&>("constrain"),
           py::arg("newName"), py::arg("sourceSkeletonName"), py::arg("targetSkeletonName"),
           py::arg("targetMotionName"), py::arg("endJoints"), py::arg("relativeJoints"),
           "Constrain the retargeted motion to based on the source skeleton and motion.")
      .def("smoothCycle", method<AvMotion>(&AvMotion::smoothCycle), py::arg("newName"),
           py::arg("interval"))
      .def(
          "alignToEnd", [](Self<AvMotion> self, int frames) { self->alignToEnd(frames); },
          py::arg("frames"),
          "Cut the first x number of frames and stitch them to the end. x is the input number")
      .def(
          "alignToBegin", [](Self<AvMotion> self, int frames) { self->alignToBegin(frames); },
          py::arg("frames"),
          "Cut the last x number of frames and stitch them to the begin. x is the input number")
      .def("duplicateCycle", method<AvMotion>(&AvMotion::duplicateCycle), py::arg("cycles"),
           py::arg("newName"))
      .def("getJointSpeed", method<AvMotion>(&AvMotion::getJointSpeed), py::arg("joint"),
           py::arg("startTime"), py::arg("endTime"),
           "Get the accumulative joint speed. \n Input: AvJoint, start time, end time \n Output: "
           "joint speed(unit: same with the skeleton)")
      .def("getJointSpeedAxis", method<AvMotion>(&AvMotion::getJointSpeedAxis), py::arg("joint"),
           py::arg("axis"), py::arg("startTime"), py::arg("endTime"),
           "Get the accumulative joint speed of a given axis: X, Y or Z. \n Input: AvJoint, "
           "axis, start time, end time \n Output: joint speed(unit: same with the skeleton)")
      .def("getJointAngularSpeed", method<AvMotion>(&AvMotion::getJointAngularSpeed),
           py::arg("joint"), py::arg("startTime"), py::arg("endTime"),
           "Get the joint accumulative angular speed. \n Input: AvJoint, start time, end time "
           "\n Output: joint angular speed(unit: degree/sec)")
      .def("getJointAngularSpeedAxis", method<AvMotion>(&AvMotion::getJointAngularSpeedAxis),
           py::arg("joint"), py::arg("axis"), py::arg("startTime"), py::arg("endTime"),
           "Get the joint accumulative angular speed of a given axis: X, Y or Z. \n Input: "
           "AvJoint, axis, start time, end time \n Output: joint angular speed(unit: "
           "degree/sec)")
      .def("getJointTransition", method<AvMotion>(&AvMotion::getJointTransition), py::arg("joint"),
           py::arg("startTime"), py::arg("endTime"),
           "Get the joint transition vector. \n Input: AvJoint, start time, end time \n Output: "
           "joint transition vector containing x, y, z value (unit: same with the skeleton)")
      .def("getJointPosition", method<AvMotion>(&AvMotion::getJointPosition), py::arg("joint"),
           py::arg("time"),
           "Get the joint position. \n Input: AvJoint, time \n Output: joint position "
           "containing x, y, z value (unit: same with the skeleton)")
      .def("translate", method<AvMotion>(&AvMotion::translate), py::arg("x"), py::arg("y"),
           py::arg("z"), py::arg("jointName"))
      .def("rotate", method<AvMotion>(&AvMotion::rotate), py::arg("x"), py::arg("y"), py::arg("z"),
           py::arg("jointName"))
      .def("scale", method<AvMotion>(&AvMotion::scale), py::arg("factor"))
      .def("trim", method<AvMotion>(&AvMotion::trim), py::arg("frontFrames"), py::arg("backFrames"))
      .def("saveToSkm", method<AvMotion>(&AvMotion::saveToSkm), py::arg("fileName"))
      .def("getTimeStart", method<AvMotion>(&AvMotion::getTimeStart))
      .def("getTimeReady", method<AvMotion>(&AvMotion::getTimeReady))
      .def("getTimeStrokeStart", method<AvMotion>(&AvMotion::getTimeStrokeStart))
      .def("getTimeStroke", method<AvMotion>(&AvMotion::getTimeStroke))
      .def("getTimeStrokeEnd", method<AvMotion>(&AvMotion::getTimeStrokeEnd))
      .def("getTimeRelax", method<AvMotion>(&AvMotion::getTimeRelax))
      .def("getTimeStop", method<AvMotion>(&AvMotion::getTimeStop))
      .def("getDuration", method<AvMotion>(&AvMotion::getDuration))
      .def("setSyncPoint", method<AvMotion>(&AvMotion::setSyncPoint), py::arg("name"),
           py::arg("time"))
      .def("addEvent", method<AvMotion>(&AvMotion::addEvent), py::arg("time"), py::arg("type"),
           py::arg("parameters"), py::arg("onceOnly"),
           "Adds an event associated with this motion that will be triggered at the given time. "
           "The last paramter determines if the event will be triggered only once, or every "
           "time the motion is looped.")
      .def("addMetaData", method<AvMotion>(&AvMotion::addMetaData), py::arg("tag"),
           py::arg("value"))
      .def("removeMetaData", method<AvMotion>(&AvMotion::removeMetaData), py::arg("tag"))
      .def("getMetaDataString", method<AvMotion>(&AvMotion::getMetaDataString), py::arg("tag"))
      .def("getMetaDataDouble", method<AvMotion>(&AvMotion::getMetaDataDouble), py::arg("tag"))
      .def("getMetaDataTags", method<AvMotion>(&AvMotion::getMetaDataTags))
      .def("getMotionSkeletonName", method<AvMotion>(&AvMotion::getMotionSkeletonName))
      .def("setMotionSkeletonName", method<AvMotion>(&AvMotion::setMotionSkeletonName),
           py::arg("name"));
}
