#pragma once

#include <memory>
#include <string>
#include <vector>

#include <xercesc/util/XercesDefs.hpp>

#include "avatera_export.h"
#include "bml/controller_request.h"

XERCES_CPP_NAMESPACE_BEGIN
class DOMElement;
XERCES_CPP_NAMESPACE_END

class AvCharacter;
class AvMotion;
class MeCtMotion;

namespace BML {

// A communicative arm gesture: a motion on the character's motion scheduler. The block's
// transition pass may give it another of its candidate animations, move its start to the
// previous gesture's relax, or filter it (a filtered gesture never plays). When the block gives
// it more time after its stroke than its motion has, it holds the stroke-end posture.
class AVATERA_API GestureRequest : public MeControllerRequest {
 public:
  // The controller is a MeCtMotion.
  GestureRequest(const std::string& uniqueId, const std::string& localId, MeCtMotion* motion,
                 MeCtScheduler2* scheduler, const BehaviorSyncPoints& syncPoints,
                 const std::vector<std::string>& gestureList, const std::string& noiseJoints,
                 float noiseScale, float noiseFrequency, int priority, int emotion);

  void realize_impl(const std::shared_ptr<BmlRequest>& request, AvScene* scene) override;

  MeCtMotion* getMotionController() const;

  bool filtered = false;
  int priority;
  // Every map animation that matched the element's description; empty for a named animation.
  std::vector<std::string> gestureList;
  // 0 neutral, 1 sad, 2 angry.
  int emotion;
  std::string noiseJoints;
  float noiseScale;
  float noiseFrequency;
};

// "gesture": a named animation, or the character's gesture map's pick for the lexeme, type,
// hand ("mode"), style and the character's posture; holds before and after the stroke.
AVATERA_API std::shared_ptr<GestureRequest> parse_bml_gesture(
    const XERCES_CPP_NAMESPACE::DOMElement* element, const std::string& uniqueId,
    BehaviorSyncPoints& syncPoints, const std::shared_ptr<BmlRequest>& request);

// Binds the motion to the controller: the upper body only while locomotion plays the legs (the
// character has a steering agent and the block has a "locomotion" behaviour or the character's
// locomotion states are not idle), else every joint.
AVATERA_API bool bindGestureMotion(MeCtMotion* controller, AvMotion* motion, AvCharacter* character,
                                   const BmlRequest* request);

}  // namespace BML
