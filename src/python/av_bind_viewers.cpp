// Viewers: the host's window through the viewer interface, and the viewer that shows nothing.
#include "python/av_binding.h"
#include "python/av_python_module.h"
#include "scene/generic_viewer.h"
#include "scene/gm_viewer.h"

namespace py = pybind11;
using avpy::method;

void bindViewers(py::module_& module) {
  // Made by the host's viewer factory only.
  py::class_<GmViewer>(module, "Viewer")
      .def("show", method<GmViewer>(&GmViewer::show_viewer), "Shows the viewer.")
      .def("hide", method<GmViewer>(&GmViewer::hide_viewer), "Hides the viewer.");
  py::class_<GenericViewer>(module, "GenericViewer")
      .def(py::init<>())
      .def("show", method<GenericViewer>(&GmViewer::show_viewer), "Shows the viewer.")
      .def("hide", method<GenericViewer>(&GmViewer::hide_viewer), "Hides the viewer.");
}
