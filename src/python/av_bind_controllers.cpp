// Controllers: the base every scriptable controller shares and the classes scripts meet in a
// character's tree.
#include "controllers/av_controller.h"
#include "controllers/me_ct_curve_writer.h"
#include "controllers/me_ct_eyelid.h"
#include "controllers/me_ct_gaze.h"
#include "controllers/me_ct_scheduler2.h"
#include "python/av_binding.h"
#include "python/av_python_module.h"
#include "python/av_shared_holder.h"
#include "synthesis/me_ct_motion.h"

namespace py = pybind11;
using avpy::method;

// Registers the controller base and five concrete controllers as a Python class tree, so a method
// bound once on AvController works on all of them. Registration order matters: pybind11 refuses a
// class whose base it does not know yet, so AvObject has to be bound before this function runs and
// AvController before the classes below it. All six classes pair SharedHolder with initShared,
// which is how a script constructs one.
void bindControllers(py::module_& module) {
  using avpy::initShared;
  using avpy::SharedHolder;
  // The name accessors are AvObject members bound here with AvController as the self type; the
  // remaining ones belong to AvController itself.
  py::class_<AvController, AvObject, SharedHolder<AvController>>(module, "AvController")
      .def(initShared<AvController>())
      .def("setName", method<AvController>(&AvObject::setName), py::arg("name"),
           "Sets the name for the controller.")
      .def("getName", method<AvController>(&AvObject::getName),
           "Returns the name for this controller.")
      .def("getType", method<AvController>(&AvController::getType),
           "Returns the type for this controller.")
      .def("setIgnore", method<AvController>(&AvController::setIgnore), py::arg("ignore"),
           "Ignore this controller when evaluating controller tree.")
      .def("isIgnore", method<AvController>(&AvController::isIgnore),
           "Will the controller be ignored during evaluation.")
      .def("setDebug", method<AvController>(&AvController::setDebug), py::arg("debug"),
           "Sets the debug state for this controller.")
      .def("isDebug", method<AvController>(&AvController::isDebug),
           "Is the controller in a debug state?")
      .def("getDuration", method<AvController>(&AvController::getDuration),
           "Gets the controller's duration.");
  // Naming AvController as the base is what lets a scheduler be used with setName, setIgnore and
  // the other base methods without binding them again.
  py::class_<MeCtScheduler2, AvController, SharedHolder<MeCtScheduler2>>(module,
                                                                         "SchedulerController")
      .def(initShared<MeCtScheduler2>())
      .def(
          "getNumTracks",
          [](avpy::Self<MeCtScheduler2> self) {
            // The cast fixes the result as an unsigned integer whatever type count_children
            // returns, and the lambda lets the script name differ from the C++ one.
            return static_cast<unsigned int>(self->count_children());
          },
          "Returns the number of children/tracks.");
  // Only a constructor is added from here on, so these classes offer scripts just what they
  // inherit through AvController.
  py::class_<MeCtMotion, AvController, SharedHolder<MeCtMotion>>(module, "MotionController")
      .def(initShared<MeCtMotion>());
  py::class_<MeCtEyeLid, AvController, SharedHolder<MeCtEyeLid>>(module, "EyelidController")
      .def(initShared<MeCtEyeLid>());
  py::class_<MeCtGaze, AvController, SharedHolder<MeCtGaze>>(module, "GazeController")
      .def(initShared<MeCtGaze>());
  py::class_<MeCtCurveWriter, AvController, SharedHolder<MeCtCurveWriter>>(
      module, "CurveWriterController")
      .def(initShared<MeCtCurveWriter>());
}
