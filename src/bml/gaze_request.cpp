#include "bml/gaze_request.h"

#include <cmath>

#include "bml/bml_request.h"
#include "controllers/me_controller_tree_root.h"
#include "controllers/me_ct_gaze.h"
#include "scene/av_character.h"
#include "scene/av_scene.h"
#include "scene/av_simulation_manager.h"

namespace BML {

GazeRequest::GazeRequest(const std::string& uniqueId, const std::string& localId,
                         MeController* controller, MeCtScheduler2* gazeScheduler,
                         const BehaviorSyncPoints& syncPoints)
    : MeControllerRequest(uniqueId, localId, controller, gazeScheduler, syncPoints) {}

void GazeRequest::realize_impl(const std::shared_ptr<BmlRequest>& request, AvScene* scene) {
  if (!(fadeInterval > 0.0f)) {
    MeControllerRequest::realize_impl(request, scene);
    return;
  }
  // The character may have gone since the block was parsed: it is found again by name.
  AvmCharacter* character =
      request && scene ? scene->getCharacter(request->actorId) : nullptr;
  MeControllerTreeRoot* tree = character ? character->ct_tree_root() : nullptr;
  if (!tree || !_controller || _controller->handle().empty()) return;
  // The gaze as the tree holds it now: one removed since the block was parsed is not faded.
  auto* gaze = dynamic_cast<MeCtGaze*>(tree->findControllerByHandle(_controller->handle()));
  if (!gaze) return;
  AvSimulationManager* simulation = scene ? scene->getSimulationManager() : nullptr;
  const double now = simulation ? simulation->getTime() : 0.0;
  const double delay = behav_syncs.standardTime(0) - now;
  const bool later = std::fabs(delay) > 1e-11;
  if (fadeDirection == 0) {
    if (later)
      gaze->set_fade_out_scheduled(fadeInterval, delay);
    else if (gaze->fade_mode() != MeCtGaze::FadeOut)
      gaze->set_fade_out(fadeInterval);
  } else {
    if (later)
      gaze->set_fade_in_scheduled(fadeInterval, delay);
    else if (gaze->fade_mode() != MeCtGaze::FadeIn)
      gaze->set_fade_in(fadeInterval);
  }
}

}  // namespace BML
