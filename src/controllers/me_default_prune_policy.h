#pragma once

#include "avatera_export.h"
#include "controllers/me_prune_policy.h"

// A controller is prunable when each of its children is: a child without a policy counts as
// prunable, so a leaf always is. The parent plays no part.
class AVATERA_API MeDefaultPrunePolicy : public MePrunePolicy {
 public:
  bool should_prune(MeController* controller, MeController* parent) override;
};
