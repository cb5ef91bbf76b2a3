/*
 * Turns one viseme request into a timed face movement: the span and its ramps come from the
 * behaviour's sync points, the element's own ramps step in where those points give none, and the
 * same numbers go both straight to the character and into one text command for the base class's
 * sequence.
 */
#include "bml/viseme_request.h"

#include <memory>
#include <sstream>
#include <vector>

#include "bml/bml_request.h"
#include "gm/gm_number_text.h"
#include "scene/av_character.h"
#include "scene/av_scene.h"

namespace BML {

VisemeRequest::VisemeRequest(const std::string& uniqueId, const std::string& localId,
                             const BehaviorSyncPoints& syncPoints, float weight, double duration,
                             float rampUp, float rampDown)
    : SequenceRequest(uniqueId, localId, syncPoints, 0, 0, 0, duration, duration),
      _weight(weight),
      _duration(duration),
      _rampUp(rampUp),
      _rampDown(rampDown) {}

void VisemeRequest::realize_impl(const std::shared_ptr<BmlRequest>& request, AvScene* scene) {
  const double start = behav_syncs.standardTime(0);
  double ready = behav_syncs.standardTime(1);
  double relax = behav_syncs.standardTime(5);
  const double end = behav_syncs.standardTime(6);
  // Without ramps of its own in the sync points the element's ramps shape the span; ramps that
  // overlap meet in the middle.
  if ((_rampUp > 0 || _rampDown > 0) && start == ready && relax == end) {
    ready += _rampUp;
    relax = end - _rampDown;
    // With start 1, end 2, ramp up 0.7 and ramp down 0.6, ready is 1.7 and relax 1.4, so both
    // become 1.5 and each ramp lasts 0.5.
    if (relax < ready) ready = relax = (start + end) / 2;
  }
  const float rampIn = float(ready - start);
  const float rampOut = float(end - relax);
  const float length = float(end - start);
  const std::string actor = request ? request->actorId : std::string();
  // Without a scene or a character of this name only the direct call is skipped; the command below
  // is still built.
  if (AvCharacter* character = scene ? scene->getCharacter(actor) : nullptr)
    character->setVisemeBlendRamp(_visemeName.c_str(), float(start), _weight, length, rampIn,
                                  rampOut);

  std::ostringstream command;
  gm_classic_numbers(command);
  command << "char " << actor << " viseme " << _visemeName << " trap " << _weight << " " << length
          << " " << rampIn << " " << rampOut << " ";
  std::vector<std::unique_ptr<AvmCommand>> commands;
  // The start goes through float so that the command carries the same rounded time as the direct
  // call above.
  commands.push_back(std::make_unique<AvmCommand>(command.str(), double(float(start))));
  realize_sequence(commands, scene);
}

}  // namespace BML
