#pragma once

#include <string>

#include "avatera_export.h"
#include "controllers/me_ct_container.h"

class AvmPawn;
class MeCtMotion;

// Shows one chosen frame of a named motion on a character, for inspecting motions frame by
// frame. While active it overwrites the motion's channels with that frame every evaluation;
// while inactive it writes nothing. Its motion controller lives in the player's context but is
// not reported as a child, so the framework neither starts, stops nor prints it.
class AVATERA_API MeCtMotionPlayer : public MeCtContainer {
 public:
  class Context : public MeCtContainer::Context {
   public:
    const std::string& context_type() const override;
    void child_channels_updated(MeController* controller) override;
    // The player's controller is not a reported child: it leaves the context directly.
    void remove_controller(MeController* controller) override;
  };

  // The character whose skeleton the selected motions are connected to.
  explicit MeCtMotionPlayer(AvmPawn* character);
  ~MeCtMotionPlayer() override;

  // Selects the motion by its asset name and the frame to show (it may have a fraction). The
  // same name only stores the frame. A name the asset manager does not know, or a motion that
  // cannot be played, is refused with a log line and the current motion stays.
  bool init(AvmPawn* pawn, const std::string& motionName, double frame);
  using MeController::init;

  void setActive(bool active) { _playing = active; }
  bool getActive() const { return _playing; }
  double getFrame() const { return _frame; }
  const std::string& getMotionName() const { return _motionName; }
  MeCtMotion* motion_controller() const { return _child; }

  void controller_map_updated() override;
  bool controller_evaluate(double time, MeFrameData& frame) override;
  double controller_duration() override { return -1.0; }
  const std::string& controller_type() const override;

 private:
  // What an evaluation reads first, side by side: an idle player reads nothing else.
  MeCtMotion* _child = nullptr;
  bool _playing = false;
  AvmPawn* _character;
  double _frame = 0.0;
  std::string _motionName;
};
