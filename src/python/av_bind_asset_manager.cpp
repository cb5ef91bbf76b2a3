// The asset manager. Its methods come with the skeleton, motion and asset bindings; the class
// is here so that the scene can hand it to scripts (the start-up script's "assets").
#include "python/av_binding.h"
#include "python/av_python_module.h"
#include "skeleton/av_asset_manager.h"

namespace py = pybind11;

void bindAssetManager(py::module_& module) {
  py::class_<AvAssetManager, AvObject>(module, "AvAssetManager");
}
