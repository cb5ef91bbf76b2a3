#pragma once

#include "avatera_export.h"
#include "gm/av_referable.h"

class AvAnimationBlend;
class AvCharacter;

// Makes a transition automatic: while the source state plays, the controller asks the rule
// every frame whether to schedule the destination. Scripts derive from it.
class AVATERA_API AvAnimationTransitionRule : public AvReferable {
 public:
  virtual ~AvAnimationTransitionRule() = default;
  virtual bool check(AvCharacter* character, AvAnimationBlend* blend) { return false; }
};
