// The controller and the transition rule that Python subclasses override.
#include "python/av_binding.h"
#include "python/av_python_module.h"
#include "python/av_python_overrides.h"
#include "python/av_shared_holder.h"
#include "scene/av_character.h"
#include "synthesis/av_animation_blend.h"

namespace py = pybind11;
using avpy::Self;

namespace {

// As for scripts: on an object made in Python (a subclass calling its base) the engine's own
// operation runs without a new override lookup; on one the engine made the call dispatches.
bool madeInPython(PythonController* controller) {
  return dynamic_cast<PythonControllerWrap*>(controller) != nullptr;
}

}  // namespace

void bindOverridable(py::module_& module) {
  // Always the wrapper, so that a Python subclass's methods are found; counted like every
  // controller, so that a tree holding it keeps it alive.
  py::class_<PythonController, AvController, avpy::SharedHolder<PythonController>>(
      module, "PythonController")
      .def(py::init([]() {
        return avpy::holdShared(static_cast<PythonController*>(new PythonControllerWrap));
      }))
      .def(
          "start",
          [](Self<PythonController> self) {
            if (madeInPython(self.ptr))
              self->PythonController::start();
            else
              self->start();
          },
          "start.")
      .def(
          "stop",
          [](Self<PythonController> self) {
            if (madeInPython(self.ptr))
              self->PythonController::stop();
            else
              self->stop();
          },
          "stop.")
      .def(
          "init",
          [](Self<PythonController> self) {
            if (madeInPython(self.ptr))
              self->PythonController::init();
            else
              self->init();
          },
          "init.")
      .def(
          "evaluate",
          [](Self<PythonController> self) {
            if (madeInPython(self.ptr))
              self->PythonController::evaluate();
            else
              self->evaluate();
          },
          "evaluate.");

  using Rule = AvAnimationTransitionRule;
  py::class_<Rule, TransitionRuleWrap>(module, "TransitionRule")
      .def(py::init_alias<>())
      .def(
          "check",
          [](Self<Rule> self, avpy::Arg<AvCharacter> character, avpy::Arg<AvAnimationBlend> blend) {
            if (dynamic_cast<TransitionRuleWrap*>(self.ptr))
              return self->Rule::check(character, blend);
            return self->check(character, blend);
          },
          py::arg("character"), py::arg("blend"));
}
