// Viewers. Their methods come with the viewer bindings; the class is here so that getViewer can
// hand the host's viewer to scripts.
#include "python/av_binding.h"
#include "python/av_python_module.h"
#include "scene/gm_viewer.h"

namespace py = pybind11;

void bindViewers(py::module_& module) {
  // Made by the host's viewer factory only.
  py::class_<GmViewer>(module, "Viewer");
  // To come here: GenericViewer.
}
