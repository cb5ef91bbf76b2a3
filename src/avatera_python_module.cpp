// The extension module that a stock python3 imports as "Avatera": the whole engine, whose
// module definition is the embedded interpreter's. It leaves the interpreter's symbols to the
// interpreter that loads it, which must not see a second copy of the Python runtime.
#include "avatera_layers.h"
#include "python/av_python_interpreter.h"
#include "scene/forward_log_listener.h"

extern "C" PYBIND11_EXPORT PyObject* PyInit_Avatera() {
  avateraInstallLayers<AvLayer::Api>();
  // A script has no host listening to the log: it should still see what went wrong.
  ForwardLogListener::setEchoProblemsToStandardError(true);
  return avateraExtensionModuleInit();
}
