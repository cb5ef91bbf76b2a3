#pragma once

#include <memory>
#include <string>

#include "scene/av_pawn.h"

class AvMiniBrain;
class MeCtBreathing;
class MeCtDataReceiver;

// The per-frame half of a character: a pawn with a class type, an optional mini brain and the
// output hooks the frame loop runs after each evaluation.
class AvmCharacter : public AvPawn {
 public:
  AvmCharacter(const char* name, const std::string& type);
  ~AvmCharacter() override;

  // Owned; null for none.
  void setMiniBrain(std::unique_ptr<AvMiniBrain> brain);
  AvMiniBrain* getMiniBrain() const { return _miniBrain.get(); }

  // The controller that writes joint values received from outside over this character's
  // channels; the character holds a counted reference. Null for none.
  void setDataReceiver(MeCtDataReceiver* receiver);
  MeCtDataReceiver* getDataReceiver() const { return _dataReceiver; }

  // The character's breathing controller in its tree, or null. The character holds a counted
  // reference beside the tree root's.
  void setBreathingController(MeCtBreathing* controller);
  MeCtBreathing* getBreathingController() const { return _breathingController; }

  // Changed viseme and action-unit weights to the host listener and the streaming peer.
  virtual void forwardVisemes(double /*time*/) {}
  // Parameter channel values to the host listener.
  virtual void forwardChannels(double /*time*/) {}

 private:
  std::unique_ptr<AvMiniBrain> _miniBrain;
  MeCtDataReceiver* _dataReceiver = nullptr;
  MeCtBreathing* _breathingController = nullptr;
};
