#pragma once

#include <memory>
#include <string>

#include "avatera_export.h"
#include "bml/sequence_request.h"

namespace BML {

// A face shape (viseme or action unit channel) held at a weight over the behaviour's span,
// ramped in and out. It is applied to the character at once and also sent as a "trap" viseme
// command at its start, so that a recorded command stream replays it.
class AVATERA_API VisemeRequest : public SequenceRequest {
 public:
  VisemeRequest(const std::string& uniqueId, const std::string& localId,
                const BehaviorSyncPoints& syncPoints, float weight, double duration,
                float rampUp, float rampDown);

  void realize_impl(const std::shared_ptr<BmlRequest>& request, AvScene* scene) override;

  void setVisemeName(const std::string& name) { _visemeName = name; }
  const std::string& getVisemeName() const { return _visemeName; }
  float getWeight() const { return _weight; }
  double getDuration() const { return _duration; }
  float getRampUp() const { return _rampUp; }
  float getRampDown() const { return _rampDown; }

 private:
  std::string _visemeName = "_";
  float _weight;
  double _duration;
  float _rampUp;
  float _rampDown;
};

}  // namespace BML
