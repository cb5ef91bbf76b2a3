/*
 * Asks each child's own policy in turn and stops at the first refusal; where children use this
 * same policy, the question recurses down the tree.
 */
#include "controllers/me_default_prune_policy.h"

#include "controllers/me_controller.h"

bool MeDefaultPrunePolicy::should_prune(MeController* controller, MeController* /*parent*/) {
  if (!controller) return true;
  const int n = controller->count_children();
  for (int i = 0; i < n; i++) {
    MeController* child = controller->child(i);
    if (!child) continue;
    MePrunePolicy* policy = child->prune_policy();
    if (policy && !policy->should_prune(child, controller)) return false;
  }
  return true;
}
