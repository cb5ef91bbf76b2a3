#pragma once

#include <memory>
#include <string>
#include <vector>

#include "avatera_export.h"
#include "gm/av_transform.h"
#include "gm/gm_mat.h"
#include "gm/gm_vec.h"
#include "synthesis/body_motion_frame.h"
#include "synthesis/interpolation_example.h"

class AvmPawn;
class DataInterpolator;
class FadingControl;
class ReachHandAction;
class ReachMotionParameter;
class ResampleMotion;
class SkJoint;

// Where a reach is going: a plain point, a pawn looked up by name each time, or a joint.
struct AVATERA_API ReachGoal {
  AvTransform targetTransform;
  std::string targetPawnName;
  SkJoint* targetJoint = nullptr;  // not owned
  bool usePawn = false;
  bool useJoint = false;

  // The pawn named by targetPawnName when usePawn is set, else null. A name that no longer
  // names a pawn is cleared, so a deleted pawn is forgotten.
  AvmPawn* getTargetPawn();
  // The goal is a pawn with a collision shape that is not of the "null" kind.
  bool hasGeometry();
  // The pawn's world placement, or the joint's global transform, or the stored point.
  AvTransform getTargetTransform();
  // Where a hand whose natural transform is given rests on the pawn's shape, kept offset away
  // from the surface; the natural transform when there is no shape.
  AvTransform getGrabTransform(const AvTransform& natural, float offset);
  // A plain point: pawn name and joint are dropped.
  void setTargetTransform(const AvTransform& transform);
};

struct ReachContext;

// Where the hand is and should be, and what it holds.
struct AVATERA_API ReachEffector {
  std::string effectorName;
  // What the IK is asked to reach this frame; moves toward desiredTarget.
  AvTransform ikTarget;
  // Where the effector should end up: the natural example transform corrected by the hand
  // action.
  AvTransform desiredTarget;
  // The effector in the engine's previous result pose.
  AvTransform effectorTransform;
  // The correction last returned by the hand action.
  AvTransform grabOffset;
  // The last point handed to the interpolator.
  GmVec parameterTarget;
  // Zero-pose global matrix of the effector joint.
  GmMat zeroPoseMatrix;
  // Empty when the hand holds nothing.
  std::string attachedPawnName;
  // The held pawn's world matrix relative to the effector when it was taken.
  GmMat attachOffset;

  // The held pawn, or null; a name that no longer names a pawn is cleared.
  AvmPawn* getAttachedPawn();
  // When the context's goal has a shape, its pawn becomes the held one, at its current offset
  // from the effector. Otherwise nothing changes.
  void attachPawn(ReachContext& context);
};

// The record one reach engine shares with its states, its hand actions and the body reach
// controller while one arm reaches.
struct AVATERA_API ReachContext {
  ReachContext();
  ReachContext(const ReachContext&) = delete;
  ReachContext& operator=(const ReachContext&) = delete;
  ~ReachContext();

  // point x inverse(character transform), handed to the interpolator; the interpolated
  // motion takes the weights. Nothing without examples; the weights stay as they were when
  // the interpolator has no answer.
  void setInterpolationTarget(const GmVec& point);
  // The effector's global transform with the motion parameter's skeleton posed by the frame;
  // the identity when that skeleton has no such joint.
  AvTransform getEffectorTransform(const BodyMotionFrame& frame);
  // The effector's transform in the interpolated motion for the point, at refTime.
  AvTransform predictEffectorTransform(const GmVec& point, float refTime);

  std::string characterName;
  // 0 "Right", 1 "Left", 2 "RightJump", 3 "LeftJump".
  int reachType = 0;
  float timeStep = 0.0f;
  // Time in the current reach state; 0 at every state change.
  float stateTime = 0.0f;
  // Playback position and last increment in the example motion's reference time.
  float referenceTime = 0.0f;
  float referenceStep = 0.0f;
  // Weight of the input pose against the example pose (1 = input pose only).
  float blendWeight = 0.0f;
  // Global matrix of the IK-root joint in the character's skeleton, refreshed every update.
  GmMat characterTransform;
  // Reach centre relative to the IK-root joint, set at engine init.
  GmVec centerOffset;
  // Origin of pointing, refreshed every update.
  GmVec reachCenter;
  // The pose handed in this frame, the pose the arm is brought toward, and the pose the
  // states produce this frame (before IK).
  BodyMotionFrame inputPose;
  BodyMotionFrame targetPose;
  BodyMotionFrame currentPose;
  ReachEffector effector;
  ReachGoal goal;
  // After this long in "Complete" the arm returns by itself; not positive = never.
  float autoReturnTime = -1.0f;
  float characterHeight = 0.0f;
  // Requests between the controller and the states.
  bool startReach = false;
  bool endReach = false;
  // The hand came within two reach units of the desired target when the reach completed.
  bool reachSucceeded = false;
  // Examples are trained and in use.
  bool exampleMode = false;
  // A new pawn is to be taken after the pre-return.
  bool newTarget = false;
  // Copied from the controller every frame; nothing computes with them.
  bool useProfileInterpolation = false;
  bool useRetiming = false;
  // The current hand action, refreshed by the engine every update; not owned.
  ReachHandAction* handAction = nullptr;
  // The example machinery the engine installs when it is trained; owned.
  std::unique_ptr<ResampleMotion> interpolatedMotion;
  std::unique_ptr<ReachMotionParameter> motionParameter;
  std::unique_ptr<DataInterpolator> interpolator;
  // The body reach controller's fading, which the states drive; not owned, may be null.
  FadingControl* controller = nullptr;
  // How fast the IK target may move without examples (units per second); the controller
  // overwrites it every frame.
  float reachSpeed = 70.0f;
  // Written into grab requests; left out of them when not positive.
  float grabSpeed = 50.0f;
  // 0.02 x character height: the tolerance unit of the reach.
  float reachUnit = 0.0f;

 private:
  // Kept so that the per-frame queries allocate nothing.
  std::vector<double> _localPoint;
  VecOfInterpWeight _weights;
  BodyMotionFrame _predictedFrame;
};

// Posts an event of the type ("reach", "reachNotifier" or "reachstate") with the text as its
// parameters to the scene's event manager, which runs the handler registered for the type, if
// any.
AVATERA_API void sendReachEvent(const std::string& parameters, const std::string& type);

// The name as one word of a generated command (quoted when it holds a blank). False, with a
// log line, for a name no word can carry (empty, or holding a double quote or a control
// character): the reach then posts nothing that would carry it.
AVATERA_API bool reachCommandWord(const std::string& name, std::string& word);
