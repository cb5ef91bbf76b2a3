// The asset manager: its search paths and its registries of skeletons and motions.
#include "python/av_bind_asset_operations.h"
#include "python/av_python_module.h"
#include "skeleton/av_asset_manager.h"

namespace py = pybind11;

void bindAssetManager(py::module_& module) {
  // No constructor: the scene's manager is the one every asset is registered with.
  py::class_<AvAssetManager, AvObject> assets(module, "AvAssetManager");
  avpy::bindAssetOperations(assets);
}
