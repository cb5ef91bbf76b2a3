/*
 * Supplies the default steps of a behaviour: schedule settles its sync point times, realize wraps
 * realize_impl, and the span queries read those times.
 */
#include "bml/behavior_request.h"

#include "bml/behavior_scheduler.h"
#include "bml/bml_exception.h"
#include "bml/bml_request.h"

namespace BML {

BehaviorRequest::BehaviorRequest(const std::string& uniqueId, const std::string& localId,
                                 const BehaviorSyncPoints& syncPoints)
    : unique_id(uniqueId), local_id(localId), behav_syncs(syncPoints) {}

BehaviorRequest::~BehaviorRequest() = default;

void BehaviorRequest::schedule(double now) {
  // Comes first, because the scheduler takes times already set as constraints.
  behav_syncs.applyParentTimesOf(unique_id);
  if (!scheduler)
    throw SchedulingException("BehaviorRequest \"" + unique_id + "\" scheduler not set.");
  scheduler->schedule(behav_syncs, now);
}

void BehaviorRequest::realize(const std::shared_ptr<BmlRequest>& request, AvScene* scene) {
  // This copy keeps the block request alive through realize_impl even if the caller's pointer is
  // reset meanwhile.
  const std::shared_ptr<BmlRequest> keepAlive = request;
  realize_impl(keepAlive, scene);
}

bool BehaviorRequest::isPersistent() {
  // Measures the length from start (0) to end (6), not each point's own time.
  return behav_syncs.standardTime(6) - behav_syncs.standardTime(0) > PERSISTENCE_LIMIT;
}

BehaviorSpan BehaviorRequest::getBehaviorSpan() {
  return behav_syncs.getBehaviorSpan(PERSISTENCE_LIMIT);
}

}  // namespace BML
