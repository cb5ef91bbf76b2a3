// Controllers. Their methods come with the controller bindings; the classes are here so that
// createController and the engine can hand controllers to scripts.
#include "controllers/av_controller.h"
#include "controllers/me_ct_curve_writer.h"
#include "controllers/me_ct_eyelid.h"
#include "controllers/me_ct_gaze.h"
#include "controllers/me_ct_scheduler2.h"
#include "python/av_binding.h"
#include "python/av_controller_holder.h"
#include "python/av_python_module.h"
#include "synthesis/me_ct_motion.h"

namespace py = pybind11;

namespace {

// A controller made from Python, holding its Python object's reference.
template <class T>
auto newController() {
  return py::init([]() { return avpy::holdController(new T); });
}

}  // namespace

void bindControllers(py::module_& module) {
  using avpy::ControllerHolder;
  py::class_<AvController, AvObject, ControllerHolder<AvController>>(module, "AvController")
      .def(newController<AvController>());
  py::class_<MeCtScheduler2, AvController, ControllerHolder<MeCtScheduler2>>(
      module, "SchedulerController")
      .def(newController<MeCtScheduler2>());
  py::class_<MeCtMotion, AvController, ControllerHolder<MeCtMotion>>(module, "MotionController")
      .def(newController<MeCtMotion>());
  py::class_<MeCtEyeLid, AvController, ControllerHolder<MeCtEyeLid>>(module, "EyelidController")
      .def(newController<MeCtEyeLid>());
  py::class_<MeCtGaze, AvController, ControllerHolder<MeCtGaze>>(module, "GazeController")
      .def(newController<MeCtGaze>());
  py::class_<MeCtCurveWriter, AvController, ControllerHolder<MeCtCurveWriter>>(
      module, "CurveWriterController")
      .def(newController<MeCtCurveWriter>());
}
