#pragma once

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "avatera_export.h"
#include "controllers/me_controller.h"
#include "gm/gm_mat.h"
#include "skeleton/sk_channel_array.h"
#include "synthesis/body_motion_frame.h"
#include "synthesis/me_ct_fading_control.h"
#include "synthesis/me_ct_ik_tree_scenario.h"

class AvGeomObject;
class AvPawn;
class AvPawnCollision;
class AvSkeleton;
class MeCtIKTreeNode;
class SkJoint;
class SkMotion;
class SkSkeleton;

// Shapes one hand while its character reaches for, grabs, carries and points at things. The
// wrist follows the incoming pose at once; every finger joint turns at a limited angular speed
// towards the hand pose of the grab state. While grabbing, a finger stops curling at the first
// of its bones that touches the target pawn's collision geometry. A carried pawn follows a joint
// of the hand with the offset it had when it was attached.
//
// Its own time keeping is the fading control's; the fade weight does not scale the hand.
class AVATERA_API MeCtHand : public MeController, public FadingControl {
 public:
  // The words by which the grab behaviour sets them: "start", "reach", "finish", "return",
  // "point".
  enum GrabState { GrabStart = 0, GrabReach = 1, GrabFinish = 2, GrabReturn = 3, GrabPoint = 4 };
  enum Finger { Thumb = 0, Index, Middle, Ring, Pinky, FingerCount };

  // (hand type, motion) pairs, the form the character keeps its hand motions in.
  using HandMotions = std::set<std::pair<int, SkMotion*>>;

  // One finger: its tree nodes from the fingertip up to, not including, the wrist.
  struct FingerChain {
    MeCtIKTreeNode* endNode = nullptr;
    std::vector<MeCtIKTreeNode*> nodes;
    bool done = false;
  };

  // Takes a reference on the skeleton and samples the hand poses on a copy of it, so that the
  // character's own pose is never disturbed. A null wrist gives a hand without fingers.
  MeCtHand(SkSkeleton* skeleton, SkJoint* wrist);
  MeCtHand(const MeCtHand&) = delete;
  MeCtHand& operator=(const MeCtHand&) = delete;
  ~MeCtHand() override;

  using MeController::init;
  // Builds the hand tree and the fingers from the wrist down and samples each pose motion of
  // the hand type at its stroke time. The type name is matched without regard to case
  // ("Right", "Left", "RightJump", "LeftJump"); an unknown name counts as "Right". A pose
  // without a motion keeps identity rotations.
  void init(const HandMotions& grab, const HandMotions& release, const std::string& handType,
            const HandMotions& reach, const HandMotions& point);

  // A new state clears every finger's contact, so the fingers move again.
  void set_grab_state(int state);
  int grab_state() const { return _grabState; }
  void set_grab_target(const std::string& pawnName) { _grabTargetName = pawnName; }
  const std::string& grab_target() const { return _grabTargetName; }
  // Degrees per second.
  void set_finger_speed(float degreesPerSecond) { _fingerSpeed = degreesPerSecond; }
  float finger_speed() const { return _fingerSpeed; }

  // The pawn follows the joint (of the character's skeleton) from now on, keeping its present
  // offset to it. Nothing happens without such a joint; a pawn that is not in the scene is
  // released (and the hand returns when it was named).
  void attach_pawn_target(const std::string& jointName, AvPawn* pawn);
  void release_pawn();
  const std::string& attached_pawn() const { return _attachedPawnName; }
  const std::string& attach_joint() const { return _attachJointName; }
  const GmMat& attach_offset() const { return _attachOffset; }

  const std::vector<FingerChain>& fingers() const { return _fingers; }
  // Whether the finger check stopped the node (a node index of the hand tree).
  bool node_blocked(int nodeIndex) const;
  const MeCtIKTreeScenario& hand_tree() const { return _handTree; }
  const BodyMotionFrame& grab_pose() const { return _grabPose; }
  const BodyMotionFrame& reach_pose() const { return _reachPose; }
  const BodyMotionFrame& release_pose() const { return _releasePose; }
  const BodyMotionFrame& point_pose() const { return _pointPose; }

  void controller_start() override { _restart = true; }
  bool controller_evaluate(double time, MeFrameData& frame) override;
  SkChannelArray& controller_channels() override { return _channels; }
  double controller_duration() override { return _duration; }
  const std::string& controller_type() const override;
  void print_state(int /*indent*/) override {}

 private:
  // Buffer index of the node's channel, or -1 when the buffer has no place for it.
  int bufferIndex(MeFrameData& frame, size_t node) const;
  void readFrame(MeFrameData& frame, BodyMotionFrame& pose) const;
  void writeFrame(MeFrameData& frame, const BodyMotionFrame& pose) const;
  const BodyMotionFrame& targetPose() const;
  void turnFingers(const BodyMotionFrame& target, float maxTurn);
  void updateAttachedPawn();
  void placeHandTree();
  void checkFingers(AvPawnCollision& collision, AvGeomObject* geometry);
  void buildFingers();
  void samplePose(SkMotion* motion, BodyMotionFrame& pose);

  SkSkeleton* _skeleton;
  AvSkeleton* _skeletonCopy = nullptr;
  SkJoint* _wrist;
  double _duration = -1.0;
  SkChannelArray _channels;
  BodyMotionFrame _releasePose, _grabPose, _reachPose, _pointPose;
  BodyMotionFrame _output, _input, _inputCopy;
  int _grabState = GrabReturn;
  std::vector<FingerChain> _fingers;
  std::vector<bool> _blocked;  // by node index
  // The skeleton copy's joint of each tree node, in node order.
  std::vector<SkJoint*> _jointList;
  MeCtIKTreeScenario _handTree;
  std::string _grabTargetName;
  std::string _attachJointName;
  std::string _attachedPawnName;
  GmMat _attachOffset;
  float _fingerSpeed = 50.0f;
  // Reused by the finger check, so that checking allocates nothing once it has grown.
  std::vector<GmVec> _chainPositions;
};
