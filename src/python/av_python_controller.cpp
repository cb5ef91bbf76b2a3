/*
 * Forwards each controller evaluation to the overridable evaluate().
 */
#include "python/av_python_controller.h"

PythonController::PythonController() { set_type_name("python"); }

bool PythonController::controller_evaluate(double /*time*/, MeFrameData& /*frame*/) {
  evaluate();
  // True even when evaluate() wrote nothing.
  return true;
}
