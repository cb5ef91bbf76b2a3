#pragma once

#include "avatera_export.h"
#include "gm/gm_shared_class.h"

class MeController;

// Decides whether a finished controller may be taken out of its parent.
class AVATERA_API MePrunePolicy : public GmSharedClass {
 public:
  ~MePrunePolicy() override = default;
  virtual bool should_prune(MeController* controller, MeController* parent) = 0;
};
