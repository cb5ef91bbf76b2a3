/*
 * Plays a gaze as an ordinary controller track, or fades a gaze the character already has. For a
 * fade, the request's own controller serves just as a name: the lookup walks the character's
 * controller tree for that name and sets the fade on the gaze it finds. Without a character, a
 * controller or a matching gaze, the fade does nothing.
 */
#include "bml/gaze_request.h"

#include <cmath>

#include "bml/bml_request.h"
#include "controllers/me_controller_tree_root.h"
#include "controllers/me_ct_gaze.h"
#include "scene/av_character.h"
#include "scene/av_scene.h"
#include "scene/av_simulation_manager.h"

namespace BML {

namespace {

// Depth first: a controller is tested before its children, and the first match wins.
MeController* findControllerByName(MeController* controller, const std::string& name) {
  if (!controller) return nullptr;
  if (controller->getName() == name) return controller;
  for (int i = 0; i < controller->count_children(); ++i)
    if (MeController* found = findControllerByName(controller->child(i), name)) return found;
  return nullptr;
}

MeController* findControllerByName(MeControllerTreeRoot* root, const std::string& name) {
  if (!root) return nullptr;
  for (unsigned i = 0; i < root->countControllers(); ++i)
    if (MeController* found = findControllerByName(root->controllerAt(i), name)) return found;
  return nullptr;
}

}  // namespace

void GazeRequest::realize_impl(const std::shared_ptr<BmlRequest>& request, AvScene* scene) {
  // Negated so that a NaN interval, like the default -1, plays as a track.
  if (!(fadeInterval > 0)) {
    MeControllerRequest::realize_impl(request, scene);
    return;
  }
  AvSimulationManager* simulation = scene ? scene->getSimulationManager() : nullptr;
  const double now = simulation ? simulation->getTime() : 0.0;
  const double delay = behav_syncs.standardTime(0) - now;
  AvCharacter* character =
      scene && request ? scene->getCharacter(request->actorId) : nullptr;
  if (!character || !_controller) return;
  auto* gaze = dynamic_cast<MeCtGaze*>(
      findControllerByName(character->ct_tree_root(), _controller->getName()));
  if (!gaze) return;
  // A start at 12.0 with the clock at 11.5 gives a delay of 0.5 s. Without a delay the fade begins
  // now, unless the gaze is already in that mode.
  const bool scheduled = std::fabs(delay) > 1e-11;
  if (fadeDirection == 0) {
    if (scheduled)
      gaze->set_fade_out_scheduled(fadeInterval, delay);
    else if (gaze->fade_mode() != MeCtGaze::FadeOut)
      gaze->set_fade_out(fadeInterval);
  } else {
    if (scheduled)
      gaze->set_fade_in_scheduled(fadeInterval, delay);
    else if (gaze->fade_mode() != MeCtGaze::FadeIn)
      gaze->set_fade_in(fadeInterval);
  }
}

}  // namespace BML
