// The skeleton-streaming service: scripts choose the renderer's host and switch it as any
// service.
#include "net/av_rigcast_manager.h"
#include "python/av_binding.h"
#include "python/av_python_module.h"

namespace py = pybind11;
using avpy::method;

void bindRigcast(py::module_& module) {
  py::class_<AvRigcastManager, AvService>(module, "AvRigcastManager")
      .def("setHost", method<AvRigcastManager>(&AvRigcastManager::setHost), py::arg("host"),
           "Sets the host the Rigcast data is sent to; it takes effect at the next enabling.")
      .def("getHost", method<AvRigcastManager>(&AvRigcastManager::getHost),
           "Returns the host the Rigcast data is sent to.");
}
