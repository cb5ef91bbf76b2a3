#pragma once

#include "avatera_export.h"
#include "controllers/av_controller.h"

// A leaf controller for scripts: a Python subclass gives it init and evaluate (and start and
// stop). It writes nothing unless the script adds channels and writes them itself; evaluate
// gets no time (a script that needs it reads the simulation clock), and the controller never
// ends by itself.
class AVATERA_API PythonController : public AvController {
 public:
  PythonController();

  bool controller_evaluate(double time, MeFrameData& frame) override;
  double controller_duration() override { return 1000000.0; }

  using MeController::init;
  virtual void init() {}
  virtual void evaluate() {}
};
