#pragma once

#include <memory>
#include <string>

#include "avatera_export.h"
#include "bml/behavior_request.h"

class AvmCharacter;
class MeController;
class MeCtScheduler2;

namespace BML {

class BehaviorScheduler;

// A behaviour played as a controller track on one of the character's schedulers. The request
// holds a counted reference on the controller and on the scheduler until its cleanup (or its
// destruction); the scheduler and the character's tree keep their own.
class AVATERA_API MeControllerRequest : public BehaviorRequest {
 public:
  // Without a behaviour scheduler the controller's own timing is used.
  MeControllerRequest(const std::string& uniqueId, const std::string& localId,
                      MeController* controller, MeCtScheduler2* trackScheduler,
                      const BehaviorSyncPoints& syncPoints,
                      const std::shared_ptr<BehaviorScheduler>& behaviorScheduler = nullptr);
  ~MeControllerRequest() override;

  void realize_impl(const std::shared_ptr<BmlRequest>& request, AvScene* scene) override;
  bool requiresPrune() override { return true; }
  // Fades the track from its present weight to 0 over duration seconds; the track then goes at
  // cleanup even when the behaviour was persistent.
  void unschedule(AvScene* scene, const std::shared_ptr<BmlRequest>& request,
                  double duration) override;
  void cleanup(AvScene* scene, const std::shared_ptr<BmlRequest>& request) override;

  MeController* getController() const { return _controller; }
  MeCtScheduler2* getTrackScheduler() const { return _trackScheduler; }

  // True: the track stays on its scheduler when the block ends normally.
  bool persistent = false;

 protected:
  void release();

  MeController* _controller = nullptr;
  MeCtScheduler2* _trackScheduler = nullptr;
};

// A head movement on the character's head scheduler: nod, shake or toss (type 0, 1, 2), or a
// wiggle (4) or waggle (5).
class AVATERA_API NodRequest : public MeControllerRequest {
 public:
  enum Type { NOD = 0, SHAKE = 1, TOSS = 2, WIGGLE = 4, WAGGLE = 5 };

  NodRequest(const std::string& uniqueId, const std::string& localId, int type, float repeats,
             float velocity, float amount, float smooth, AvmCharacter* character,
             const BehaviorSyncPoints& syncPoints);
  NodRequest(const std::string& uniqueId, const std::string& localId, int type, float period,
             float amount, float smooth, float warp, float accel, AvmCharacter* character,
             const BehaviorSyncPoints& syncPoints);
  NodRequest(const std::string& uniqueId, const std::string& localId, int type, float period,
             float amount, float smooth, float warp, float accel, float pitch, float decay,
             AvmCharacter* character, const BehaviorSyncPoints& syncPoints);

  int type;
  float repeats = -1, velocity = -1, amount = -1, smooth = -1, warp = -1, period = -1,
        accel = -1, pitch = -1, decay = -1;

 private:
  void setupWiggle(AvmCharacter* character);
};

// A posture on the character's posture scheduler, blended in over the transition time. It
// counts as finished once it has blended in.
class AVATERA_API PostureRequest : public MeControllerRequest {
 public:
  PostureRequest(const std::string& uniqueId, const std::string& localId,
                 MeController* controller, double transitionTime, AvmCharacter* character,
                 const BehaviorSyncPoints& syncPoints);

  BehaviorSpan getBehaviorSpan() override;

  double transitionTime;
};

}  // namespace BML
