/*
 * Keeps a single MeCtMotion in the player's own context, but uses it only for its motion and
 * channel map. init binds a new controller, swaps it in and announces the changed channels
 * outward; controller_map_updated then republishes the motion's channels as the player's.
 * Evaluation turns the stored frame number into a time and samples the motion through that map, so
 * the controller's looping and events play no part.
 */
#include "synthesis/me_ct_motion_player.h"

#include <cmath>

#include "controllers/me_controller_type_names.h"
#include "controllers/me_frame_data.h"
#include "gm/kcom_log.h"
#include "skeleton/av_asset_manager.h"
#include "skeleton/av_motion.h"
#include "skeleton/av_scene_services.h"
#include "skeleton/av_skeleton.h"
#include "synthesis/me_ct_motion.h"

const std::string& MeCtMotionPlayer::Context::context_type() const {
  return MeTypeNames::MeCtMotionPlayerContext();
}

// Passes the notice outward as a change of the player itself, and only for the current child, so a
// controller that is not yet or no longer _child causes no remapping outside.
void MeCtMotionPlayer::Context::child_channels_updated(MeController* controller) {
  auto* player = static_cast<MeCtMotionPlayer*>(container());
  if (!player || !controller || controller != player->_child) return;
  if (MeControllerContext* outer = player->context()) outer->child_channels_updated(player);
}

void MeCtMotionPlayer::Context::remove_controller(MeController* controller) {
  MeControllerContext::remove_controller(controller);
}

MeCtMotionPlayer::MeCtMotionPlayer(AvmPawn* character)
    : MeCtContainer(new Context), _character(character) {}

MeCtMotionPlayer::~MeCtMotionPlayer() {
  if (!_child) return;
  // Someone else may still hold the motion controller: it must not point at this context.
  container_context()->release_controller(_child);
  _child->unref();
}

const std::string& MeCtMotionPlayer::controller_type() const {
  return MeTypeNames::MeCtMotionPlayer();
}

bool MeCtMotionPlayer::init(AvmPawn* pawn, const std::string& motionName, double frame) {
  // The pawn is ignored on this path: the existing binding stays as it is.
  if (_child && motionName == _motionName) {
    _frame = frame;
    return true;
  }
  AvSceneServices* services = AvSceneServices::get();
  AvAssetManager* assets = services->getAssetManager();
  AvMotion* motion = assets ? assets->getMotion(motionName) : nullptr;
  if (!motion) {
    LOG("ERROR: MeCtMotionPlayer::init: no motion named '%s'; the player keeps %s%s%s",
        motionName.c_str(), _child ? "'" : "", _child ? _motionName.c_str() : "no motion",
        _child ? "'" : "");
    return false;
  }
  auto* child = new MeCtMotion;
  child->ref();
  // Binding comes before the old child is released, so a refusal leaves the current motion
  // playable.
  if (!child->init(motion, pawn)) {
    child->unref();
    LOG("ERROR: MeCtMotionPlayer::init: motion '%s' cannot be played", motionName.c_str());
    return false;
  }
  child->setName("motion player for " + motionName);

  if (_child) {
    container_context()->remove_controller(_child);
    _child->unref();
  }
  _motionName = motionName;
  if (SkSkeleton* skeleton = pawn_skeleton(_character))
    if (AvSkeleton* scriptable = skeleton->asAvSkeleton()) motion->connect(scriptable);
  // Set before the add, so that a channel notice from the new controller passes the check in
  // child_channels_updated.
  _child = child;
  container_context()->add_controller(_child);

  controller_map_updated();
  remap();
  if (MeControllerContext* outer = context()) outer->child_channels_updated(this);
  _frame = frame;
  return true;
}

void MeCtMotionPlayer::controller_map_updated() {
  SkChannelArray& own = channels();
  own.init();
  if (!_child) return;
  own.merge(_child->controller_channels());
  _child->remap();
}

bool MeCtMotionPlayer::controller_evaluate(double /*time*/, MeFrameData& frame) {
  if (!_child || !_playing) return false;
  SkMotion* motion = _child->motion();
  const int n = motion->frames();
  if (n == 0) return false;
  // A one-frame motion has no spacing between frames: every frame number shows that frame.
  const double span = motion->duration();
  // With 5 frames over 1 second the spacing is 0.25, so frame 2.5 is sampled at 0.625.
  const double shown = n > 1 ? (span / double(n - 1)) * _frame : 0.0;
  // The search hint stays within the frames whatever the frame number; NaN starts at 0.
  int hint = 0;
  // Testing the upper end first keeps the int conversion in range: with 10 frames, 12 gives 9 and
  // 3.7 gives 3.
  if (_frame >= double(n - 1))
    hint = n - 1;
  else if (_frame > 0.0)
    hint = int(_frame);
  GmBuffer<float>& buffer = frame.buffer();
  if (!_child->channel_map_fits(buffer.size())) return true;
  // The local hint leaves the child's own last frame alone, and the null means no retargeting is
  // applied here.
  motion->apply_from_start(me_ct_narrow_time(shown), buffer.data(), &_child->channel_map(),
                           SkMotion::Linear, &hint, false, nullptr);
  return true;
}
