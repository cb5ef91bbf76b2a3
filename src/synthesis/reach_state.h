#pragma once

#include <string>

#include "avatera_export.h"

struct ReachContext;

// One state of a reach. Every engine update asks the current state, in this order, to update
// the effector target, to update the pose and to name the next state (its own name to stay).
// States hold no data: everything they change is the context's.
class AVATERA_API ReachStateInterface {
 public:
  virtual ~ReachStateInterface() = default;

  virtual void update(ReachContext& ctx) = 0;
  virtual void updateTarget(ReachContext& ctx) = 0;
  // In [0, 1]; 0 without examples.
  virtual float progress(ReachContext& ctx, float referenceTime);
  virtual std::string nextState(ReachContext& ctx) = 0;
  virtual std::string stateName() const = 0;

  // The example pose (in example mode) and the desired target follow the input pose.
  void followInputPose(ReachContext& ctx);
  // The desired target from the goal, the example pose at its stroke and the hand action's
  // correction.
  void computeEffectorTarget(ReachContext& ctx);
  // The speed-limited move of the IK target and the current pose toward the desired target
  // and the target pose.
  void approachTarget(ReachContext& ctx);
  // Plays the example motion on, spreading the IK offset still needed over what remains of
  // the motion; approachTarget without examples.
  void advanceExampleMotion(ReachContext& ctx);
  // The motion has played to its end (example mode), or the effector is within 0.1 reach
  // unit of the desired target.
  bool targetReached(ReachContext& ctx);
  // The body reach controller's fade, when there is a controller.
  static void fadeIn(ReachContext& ctx);
  static void fadeOut(ReachContext& ctx);
};

class AVATERA_API ReachStateIdle : public ReachStateInterface {
 public:
  void update(ReachContext& ctx) override;
  void updateTarget(ReachContext& ctx) override;
  float progress(ReachContext& ctx, float referenceTime) override;
  std::string nextState(ReachContext& ctx) override;
  std::string stateName() const override { return "Idle"; }
};

class AVATERA_API ReachStateStart : public ReachStateInterface {
 public:
  void update(ReachContext& ctx) override;
  void updateTarget(ReachContext& ctx) override;
  // reference time / stroke.
  float progress(ReachContext& ctx, float referenceTime) override;
  std::string nextState(ReachContext& ctx) override;
  std::string stateName() const override { return "Start"; }
};

class AVATERA_API ReachStateComplete : public ReachStateInterface {
 public:
  void update(ReachContext& ctx) override;
  // The example pose is held at its stroke.
  void updateTarget(ReachContext& ctx) override;
  float progress(ReachContext& ctx, float referenceTime) override;
  std::string nextState(ReachContext& ctx) override;
  std::string stateName() const override { return "Complete"; }
};

class AVATERA_API ReachStateNewTarget : public ReachStateComplete {
 public:
  std::string nextState(ReachContext& ctx) override;
  std::string stateName() const override { return "NewTarget"; }
};

// Lasts one update after it is entered, then goes on to "NewTarget" or "Return".
class AVATERA_API ReachStatePreReturn : public ReachStateComplete {
 public:
  void update(ReachContext& ctx) override;
  void updateTarget(ReachContext& ctx) override;
  std::string nextState(ReachContext& ctx) override;
  std::string stateName() const override { return "PreReturn"; }
};

class AVATERA_API ReachStateReturn : public ReachStateInterface {
 public:
  void update(ReachContext& ctx) override;
  void updateTarget(ReachContext& ctx) override;
  // (reference time - stroke) / (reference duration - stroke).
  float progress(ReachContext& ctx, float referenceTime) override;
  std::string nextState(ReachContext& ctx) override;
  std::string stateName() const override { return "Return"; }
};
