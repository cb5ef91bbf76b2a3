/*
 * Holds the non-template part of the binding toolkit: errors for stale objects and unregistered
 * result classes, and the bracket around operations that may run scripts. The bracket looks up the
 * current scene's command processor when it opens and tells that same one when it closes.
 */
#include "python/av_binding.h"

#include <stdexcept>

#include "scene/av_command_processor.h"
#include "scene/av_scene.h"

namespace AVPY_NAMESPACE {

void throwStale(py::handle object) {
  // RuntimeError in Python.
  throw std::runtime_error(std::string("This ") + Py_TYPE(object.ptr())->tp_name +
                           " refers to an engine object that no longer exists (the engine "
                           "deleted it, or the scene was reset).");
}

HostCall::HostCall() {
  AvScene* scene = AvScene::peekScene();
  // Without a scene there is no processor, and both ends of the bracket do nothing.
  _processor = scene ? scene->getCommandProcessor() : nullptr;
  if (_processor) _processor->beginHostCall();
}

HostCall::~HostCall() {
  if (_processor) _processor->finishHostCall();
}

py::object unboundResult(const void* result, const char* className) {
  if (!result) return py::none();
  throw py::type_error(std::string("No script class is registered for ") + className +
                       " yet; its object cannot be handed to scripts.");
}

}  // namespace avpy
