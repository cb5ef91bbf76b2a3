// The scene's BML front, as scripts reach it through getBmlProcessor (the start-up's "bml").
#include "bml/av_bml_processor.h"
#include "python/av_binding.h"
#include "python/av_python_module.h"

namespace py = pybind11;

void bindBml(py::module_& module) {
  // Made by the scene only; its operations for scripts come with the BML front's exec calls.
  py::class_<AvBmlProcessor>(module, "BmlProcessor");
}
