#pragma once

#include "avatera_export.h"
#include "gm/av_object.h"

class AvCharacter;
class AvPawn;

// A long-lived engine facility that the frame loop calls every step, with an enable switch and
// hooks for pawns and characters coming and going. Its "enable" attribute drives setEnable;
// setEnable alone leaves the attribute as it is.
class AVATERA_API AvService : public AvObject {
 public:
  AvService();

  void notify(AvSubject* subject) override;

  virtual void setEnable(bool enable) { _enable = enable; }
  virtual bool isEnable() { return _enable; }
  virtual void onPawnCreate(AvPawn* /*pawn*/) {}
  virtual void onPawnDelete(AvPawn* /*pawn*/) {}
  virtual void onCharacterCreate(AvCharacter* /*character*/) {}
  virtual void onCharacterDelete(AvCharacter* /*character*/) {}

 private:
  bool _enable = false;
};
