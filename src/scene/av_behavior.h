#pragma once

#include <string>

#include "avatera_export.h"
#include "gm/av_referable.h"
#include "gm/gm_vec.h"

// A snapshot of one thing a character is doing now: its running speech, posture, locomotion
// or gaze. The character builds them on request (AvCharacter::getBehaviors) and deletes them at
// its next rebuild of the list; a script's reference to one then goes stale.
class AVATERA_API AvBehavior : public AvReferable {
 public:
  virtual ~AvBehavior() = default;

  virtual const std::string& getType() const { return _type; }
  virtual const std::string& getId() const { return _id; }
  virtual void setId(const std::string& id) { _id = id; }

 protected:
  explicit AvBehavior(const char* type) : _type(type) {}

 private:
  std::string _type;
  std::string _id;
};

class AVATERA_API SpeechBehavior : public AvBehavior {
 public:
  SpeechBehavior() : AvBehavior("speech") {}
  virtual void setUtterance(const std::string& utterance) { _utterance = utterance; }
  virtual const std::string& getUtterance() const { return _utterance; }

 private:
  std::string _utterance;
};

class AVATERA_API PostureBehavior : public AvBehavior {
 public:
  PostureBehavior() : AvBehavior("posture") {}
  virtual void setPosture(const std::string& posture) { _posture = posture; }
  virtual const std::string& getPosture() const { return _posture; }

 private:
  std::string _posture;
};

class AVATERA_API LocomotionBehavior : public AvBehavior {
 public:
  LocomotionBehavior() : AvBehavior("locomotion") {}
  virtual void setLocomotionTarget(const GmVec& target) { _target = target; }
  virtual const GmVec& getLocomotionTarget() const { return _target; }
  // Walking to a reach target not reached yet.
  void setReachTarget(bool reachTarget) { _reachTarget = reachTarget; }
  bool getReachTarget() const { return _reachTarget; }

 private:
  GmVec _target;
  bool _reachTarget = false;
};

class AVATERA_API GazeBehavior : public AvBehavior {
 public:
  GazeBehavior() : AvBehavior("gaze") {}
  // The name of the pawn whose joint the gaze looks at.
  virtual void setGazeTarget(const std::string& target) { _target = target; }
  virtual const std::string& getGazeTarget() const { return _target; }
  void setHandle(const std::string& handle) { _handle = handle; }
  const std::string& getHandle() const { return _handle; }
  void setFadingIn(bool on) { _fadingIn = on; }
  bool isFadingIn() const { return _fadingIn; }
  void setFadingOut(bool on) { _fadingOut = on; }
  bool isFadingOut() const { return _fadingOut; }
  void setFadedOut(bool on) { _fadedOut = on; }
  bool isFadedOut() const { return _fadedOut; }

 private:
  std::string _target;
  std::string _handle;
  bool _fadingIn = false;
  bool _fadingOut = false;
  bool _fadedOut = false;
};
