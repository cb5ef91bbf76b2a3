#pragma once

#include <memory>
#include <string>

#include "avatera_export.h"
#include "bml/behavior_span.h"
#include "bml/behavior_sync_points.h"

class AvScene;
class gmArgBuffer;

namespace BML {

class BehaviorScheduler;
class BmlRequest;

// One behaviour of a block. The block request drives every behaviour through schedule,
// realize, then cleanup (the block ended) or unschedule (it was interrupted). Behaviours are
// held by their block request; they hold it only for the length of a call.
class AVATERA_API BehaviorRequest {
 public:
  BehaviorRequest(const std::string& uniqueId, const std::string& localId,
                  const BehaviorSyncPoints& syncPoints);
  virtual ~BehaviorRequest();

  // Applies parent times, then places the sync points with the scheduler at scene time now.
  // Throws SchedulingException when no scheduler is set.
  virtual void schedule(double now);
  virtual void realize(const std::shared_ptr<BmlRequest>& request, AvScene* scene);
  virtual void realize_impl(const std::shared_ptr<BmlRequest>& request, AvScene* scene) = 0;
  // Whether the character's controller tree is pruned once the block has ended.
  virtual bool requiresPrune() { return false; }
  virtual bool isPersistent();
  virtual BehaviorSpan getBehaviorSpan();
  virtual void unschedule(AvScene* scene, const std::shared_ptr<BmlRequest>& request,
                          double duration) = 0;
  virtual void cleanup(AvScene* scene, const std::shared_ptr<BmlRequest>& request) {}

  // Speech behaviours: the block's utterance policy asks these. The policy text is the
  // behaviour's own, empty when it leaves the choice to the character.
  virtual bool isSpeech() const { return false; }
  virtual std::string utterancePolicy() const { return std::string(); }
  // The speech back-end's reply (status word and data); only speech behaviours take one.
  virtual void speechResponse(gmArgBuffer& reply) {}

  const std::string& getUniqueId() const { return unique_id; }
  const std::string& getLocalId() const { return local_id; }
  BehaviorSyncPoints& getSyncPoints() { return behav_syncs; }
  const std::shared_ptr<BehaviorScheduler>& getScheduler() const { return scheduler; }
  void setScheduler(const std::shared_ptr<BehaviorScheduler>& s) { scheduler = s; }
  const std::string& getGroup() const { return group; }
  void setGroup(const std::string& g) { group = g; }

 protected:
  std::string unique_id;
  std::string local_id;
  BehaviorSyncPoints behav_syncs;
  std::shared_ptr<BehaviorScheduler> scheduler;
  std::string group;
};

using BehaviorRequestPtr = std::shared_ptr<BehaviorRequest>;

}  // namespace BML
