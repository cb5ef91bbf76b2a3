// The module's own functions.
#include "commands/av_command_manager.h"
#include "controllers/av_controller.h"
#include "controllers/me_ct_curve_writer.h"
#include "controllers/me_ct_eyelid_regulator.h"
#include "controllers/me_ct_face.h"
#include "controllers/me_ct_gaze.h"
#include "controllers/me_ct_scheduler2.h"
#include "gm/kcom_log.h"
#include "python/av_binding.h"
#include "python/av_shared_holder.h"
#include "python/av_python_module.h"
#include "scene/av_scene.h"
#include "scene/av_simulation_manager.h"
#include "scene/gm_camera.h"
#include "scene/gm_viewer.h"
#include "scene/gm_viewer_factory.h"

namespace py = pybind11;

namespace {

// The interpreter writes a printed text and its line end in separate calls: a lone line end
// is dropped, so that each printed line is one log line. Anything else goes out as given.
void printlog(const std::string& text) {
  const size_t length = !text.empty() && text.back() == '\n' ? text.size() - 1 : text.size();
  if (length == 0) return;
  LOG("%s", text.c_str());
}

// A new controller of the type word, named; it belongs to no character. Python owns one
// reference to it, so an unused one is freed with its Python object. The parameterized-
// animation controller is not part of this engine yet.
py::object createController(const std::string& type, const std::string& name) {
  AvController* controller = nullptr;
  if (type == "schedule") {
    controller = new MeCtScheduler2;
  } else if (type == "gaze") {
    controller = new MeCtGaze;
  } else if (type == "eyelid") {
    controller = new MeCtEyeLidRegulator;
  } else if (type == "face") {
    controller = new MeCtFace;
  } else if (type == "curvewriter") {
    controller = new MeCtCurveWriter;
  } else {
    if (type == "paramanimation")
      LOG("WARNING: createController: parameterized-animation controllers are not available "
          "yet.");
    return py::none();
  }
  controller->setName(name);
  return py::cast(avpy::holdShared(controller));
}

// The scene's viewer, made on first use by the host's viewer factory, with the default camera;
// None without a factory.
avpy::Ref<GmViewer> viewer() {
  AvScene* scene = AvScene::getScene();
  if (GmViewer* existing = scene->getViewer()) return avpy::ref(existing);
  GmViewerFactory* factory = scene->getViewerFactory();
  if (!factory) return avpy::Ref<GmViewer>{};
  GmViewer* made = factory->create(100, 100, 800, 600);
  scene->setViewer(made);
  if (made) {
    made->label_viewer("Visual Debugger");
    scene->createCamera("cameraDefault");
  }
  return avpy::ref(made);
}

// Deferred while the engine is inside a frame, a command or another operation that runs
// scripts, since the scene must not go under its caller; otherwise at once.
void resetScene() {
  AvScene* scene = AvScene::peekScene();
  if (!scene) return;
  if (AvCommandManager* commands = scene->getCommandManager())
    commands->requestReset();
  else
    AvScene::destroyScene();
}

void quitSimulation() {
  avpy::HostCall call;
  if (AvSimulationManager* simulation = AvScene::getScene()->getSimulationManager())
    simulation->stop();
}

}  // namespace

void bindPrintlog(py::module_& module) {
  module.def("printlog", &printlog, py::arg("text"),
             "Write to the log. \n Input: message string \n Output: NULL");
}

void bindModuleFunctions(py::module_& module) {
  module.def("createController", &createController, py::arg("type"), py::arg("name"),
             "Creates a new controller given a controller type and a controller name.");
  module.def(
      "getCamera", []() { return avpy::ref(AvScene::getScene()->getActiveCamera()); },
      "Returns the camera object for the viewer. \n Input: NULL \n Output: camera object");
  module.def("getViewer", &viewer,
             "Returns the visual debugger. \n Input: NULL \n Output: visual debugger");
  // Scripts do not end the host's interpreter.
  module.def(
      "pythonexit", []() {}, "Exits the Python interpreter. ");
  module.def("reset", &resetScene, "Reset AVM. ");
  module.def("quit", &quitSimulation, "Quit AVM. ");
  module.def(
      "getScene", []() { return avpy::ref(AvScene::getScene()); },
      "Gets the Avatera scene object.");
}
