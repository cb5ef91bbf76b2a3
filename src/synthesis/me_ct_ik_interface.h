#pragma once

#include "avatera_export.h"

class MeCtIKTreeScenario;

// An IK solver: one solving step on a scenario per call, moving the nodes' working rotations.
class AVATERA_API MeCtIKInterface {
 public:
  virtual ~MeCtIKInterface() = default;
  // False when the step could not be taken (the scenario is left as it was, with a log line);
  // a scenario without constraints is no failure.
  virtual bool update(MeCtIKTreeScenario& scenario) = 0;
};
