#pragma once

#include <string>
#include <vector>

#include "avatera_export.h"
#include "gm/av_referable.h"
#include "scene/avm_character.h"

class AvCharacter;
class AvMotion;

// A character's reach set-up as scripts make it: the example motions of each arm, the hand
// poses for pointing, grabbing, releasing and reaching, and the interpolator the engines train.
// The motions live in the character's sets, where the character's reach commands also put
// them; build trains the character's reach engines from them.
//
// Sides are reach-type names, matched without regard to case: "Right", "Left", "RightJump",
// "LeftJump". The character is found by name at each call, so that a removed character is
// never reached through a stale pointer.
class AVATERA_API AvReach : public AvReferable {
 public:
  AvReach();
  explicit AvReach(AvCharacter* character);
  AvReach(const AvReach&) = delete;
  AvReach& operator=(const AvReach&) = delete;

  // Null without one, or once it has left the scene.
  AvCharacter* getCharacter() const;

  // Not checked: only "KNN", "Inverse" and "RBF" train an interpolator.
  void setInterpolatorType(const std::string& type) { _interpolatorType = type; }
  const std::string& getInterpolatorType() const { return _interpolatorType; }

  void addMotion(const std::string& side, AvMotion* motion) { changeMotion(true, side, motion); }
  void removeMotion(const std::string& side, AvMotion* motion) {
    changeMotion(false, side, motion);
  }
  int getNumMotions() const;
  // The names of the side's example motions, in the character's set order.
  std::vector<std::string> getMotionNames(const std::string& side) const;

  void setPointHandMotion(const std::string& side, AvMotion* motion);
  void setGrabHandMotion(const std::string& side, AvMotion* motion);
  void setReleaseHandMotion(const std::string& side, AvMotion* motion);
  void setReachHandMotion(const std::string& side, AvMotion* motion);
  // The first motion of the side in the set's order; null when there is none.
  AvMotion* getPointHandMotion(const std::string& side) const;
  AvMotion* getGrabHandMotion(const std::string& side) const;
  AvMotion* getReleaseHandMotion(const std::string& side) const;
  AvMotion* getReachHandMotion(const std::string& side) const;

  // Builds the character's missing reach engines, then trains each, in reach-type order, on
  // the character's example motions with the interpolator type; engines only ever add
  // examples. The argument is not used: the set-up trains its own character.
  void build(AvCharacter* character);
  // Whether one of the character's arms holds the pawn of that name.
  bool isPawnAttached(const std::string& pawnName) const;

  // No copy is made: null.
  AvReach* copy() const { return nullptr; }

 private:
  using HandMotionSet = AvmCharacter::HandMotionSet;
  using SetOf = HandMotionSet& (AvmCharacter::*)();

  void changeMotion(bool add, const std::string& side, AvMotion* motion);
  void setHandMotion(SetOf set, const std::string& side, AvMotion* motion);
  AvMotion* getHandMotion(SetOf set, const std::string& side) const;

  std::string _characterName;
  bool _hasCharacter = false;
  std::string _interpolatorType = "KNN";
};
