#pragma once

#include <map>
#include <string>
#include <vector>

#include "avatera_export.h"
#include "gm/gm_lifeline.h"
#include "controllers/av_controller.h"
#include "gm/gm_vec.h"
#include "synthesis/body_motion_frame.h"
#include "synthesis/me_ct_fading_control.h"

class AvmCharacter;
class AvPawn;
class MeCtReachEngine;
class SkJoint;
struct ReachContext;

// The controller through which a character reaches. It runs one of the character's reach
// engines (one per arm and reach type) and blends the engine's pose over the incoming one by
// its fade weight, which the reach states drive. Each frame it decides which arm acts and
// whether the character must first walk to a far goal (through a BML locomotion request, when
// the steering engine runs). Joints of other skeletons held by hand constraints follow the
// engine's result pose, so that a held prop moves with the hand.
class AVATERA_API MeCtExampleBodyReach : public AvController, public FadingControl {
 public:
  using EngineMap = std::map<int, MeCtReachEngine*>;

  // The engines stay the character's and are watched: those the character rebuilt meanwhile
  // (createStandardControllers) leave the controller, which does nothing without any. The
  // current engine is that of the default reach type
  // when the map has it, else that of type 0; without either the controller does nothing.
  explicit MeCtExampleBodyReach(const EngineMap& engines, int defaultReachType = -1);
  // The character's engines, as the constructor takes them.
  static EngineMap enginesOf(const AvmCharacter& character);
  MeCtExampleBodyReach(const MeCtExampleBodyReach&) = delete;
  MeCtExampleBodyReach& operator=(const MeCtExampleBodyReach&) = delete;
  ~MeCtExampleBodyReach() override;

  // Channels of the current engine's IK tree (the root's position, then every node's
  // rotation), then the settings from the character's "reach." attributes.
  void init(AvmPawn* pawn) override;

  void setReachTargetPawn(AvPawn* pawn);
  void setReachTargetPos(const GmVec& point);
  // Reaches for a joint (of any skeleton).
  void setReachTargetJoint(SkJoint* joint);
  // The current arm's held pawn, or null.
  AvmPawn* getAttachedPawn();

  MeCtReachEngine* getCurrentEngine() const { return _currentEngine; }
  ReachContext* getCurrentContext() const { return _currentContext; }
  const EngineMap& getEngines() const { return _engines; }
  int getDefaultReachType() const { return _defaultReachType; }
  void setDefaultReachType(int type) { _defaultReachType = type; }
  // 0 pick-up, 1 touch, 2 put-down, 3 point: the current engine's.
  void setHandActionKind(int kind);
  int getHandActionKind() const;
  void setUseLocomotion(bool use) { _useLocomotion = use; }
  bool getUseLocomotion() const { return _useLocomotion; }
  bool isLocomotionPending() const { return _locomotionPending; }
  void setStartRequest(bool start) { _startRequest = start; }
  bool getStartRequest() const { return _startRequest; }
  void setEndRequest(bool end) { _endRequest = end; }
  bool getEndRequest() const { return _endRequest; }
  void setFootIK(bool footIK) { _footIK = footIK; }
  bool getFootIK() const { return _footIK; }
  // Not positive: the engine's default reach speed scaled by the velocity scale.
  void setReachVelocity(float velocity) { _reachVelocity = velocity; }
  float getReachVelocity() const { return _reachVelocity; }
  // Not positive: 50.
  void setGrabVelocity(float velocity) { _grabVelocity = velocity; }
  float getGrabVelocity() const { return _grabVelocity; }
  void setAutoReturnDuration(float duration) { _autoReturnDuration = duration; }
  float getAutoReturnDuration() const { return _autoReturnDuration; }
  float getVelocityScale() const { return _velocityScale; }

  void controller_start() override { _restart = true; }
  bool controller_evaluate(double time, MeFrameData& frame) override;
  double controller_duration() override { return _duration; }
  void print_state(int /*indent*/) override {}

 private:
  void setCurrentEngine(MeCtReachEngine* engine);
  void dropGoneEngines();
  void exchangeFrame(MeFrameData& frame, BodyMotionFrame& pose, bool read);
  void decideReachStart();
  int chooseReachType(const GmVec& target);
  int findHoldingReachType();
  void switchReachEngine(const GmVec& target);
  void applyHandConstraints(const BodyMotionFrame& pose);
  AvmCharacter* character() const;

  EngineMap _engines;
  std::map<int, GmLifeline::Watch> _engineWatches;
  GmLifeline::Watch _currentWatch;
  int _defaultReachType;
  MeCtReachEngine* _currentEngine = nullptr;
  ReachContext* _currentContext = nullptr;
  float _autoReturnDuration = -1.0f;
  float _velocityScale = 1.0f;
  bool _footIK = true;
  bool _useProfileInterpolation = false;
  bool _useRetiming = false;
  bool _useLocomotion = false;
  bool _locomotionPending = false;
  bool _startRequest = false;
  bool _endRequest = false;
  float _reachVelocity = -1.0f;
  float _grabVelocity = -1.0f;
  std::vector<SkJoint*> _joints;
  BodyMotionFrame _pose;
  BodyMotionFrame _out;
  double _duration = -1.0;
};
