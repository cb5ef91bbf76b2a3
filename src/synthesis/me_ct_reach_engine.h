#pragma once

class AvmPawn;
class SkJoint;
class SkSkeleton;

// Makes one arm of one character reach. A character owns one engine per reach type for which its
// skeleton has a hand joint: types 0 and 2 ("Right", "RightJump") use the right hand, 1 and 3
// ("Left", "LeftJump") the left one. This holds what the character configures; the reach
// itself (examples, states, hand actions, IK) is built on it.
class MeCtReachEngine {
 public:
  enum ReachType { Right = 0, Left = 1, RightJump = 2, LeftJump = 3 };

  // Neither is owned: both belong to the character.
  MeCtReachEngine(AvmPawn* character, SkSkeleton* skeleton);
  MeCtReachEngine(const MeCtReachEngine&) = delete;
  MeCtReachEngine& operator=(const MeCtReachEngine&) = delete;
  virtual ~MeCtReachEngine();

  // The hand joint is the end effector of the arm of that reach type; false (with a log line and
  // nothing changed) for a type outside 0..3 or a null joint.
  bool init(int reachType, SkJoint* handJoint);

  AvmPawn* character() const { return _character; }
  SkSkeleton* skeleton() const { return _skeleton; }
  // -1 until init.
  int reachType() const { return _reachType; }
  SkJoint* effectorJoint() const { return _effector; }

 private:
  AvmPawn* _character;
  SkSkeleton* _skeleton;
  int _reachType = -1;
  SkJoint* _effector = nullptr;
};
