#include <set>
#include <string>
#include <utility>

#include "controllers/me_controller_type_names.h"
#include "controllers/me_ct_blend.h"
#include "controllers/me_ct_gaze.h"
#include "controllers/me_ct_scheduler2.h"
#include "controllers/me_ct_time_shift_warp.h"
#include "controllers/me_prune_policy.h"
#include "gm/gm_linear_curve.h"
#include "gm/kcom_log.h"
#include "scene/av_scene.h"
#include "scene/av_simulation_manager.h"
#include "scene/avm_character.h"
#include "skeleton/sk_channel_array.h"
#include "synthesis/me_ct_constraint.h"

namespace {

// What the tracks met so far in one pass cover. Tracks are met newest first, so whatever is
// recorded here belongs to a newer track than the one being looked at.
struct PruneRecord {
  // The gaze holding each key at full weight: back, chest, neck, eyes.
  MeController* gazeKeys[MeCtGaze::KeyCount] = {nullptr, nullptr, nullptr, nullptr};
  MeController* nod = nullptr;
  MeController* bodyMotion = nullptr;
  MeController* pose = nullptr;
  bool constraintKept = false;
  // Channels written by the channel and curve writers met, by joint name and type.
  std::set<std::pair<std::string, int>> channels;
};

enum class BlendState { NotBegun, InUse, Done };

// Where the track's blend curve stands at the time.
BlendState blendState(MeCtScheduler2::Track& track, double time) {
  MeCtBlend* blend = track.blending_ct();
  if (!blend || blend->controller_type() != MeTypeNames::MeCtBlend()) return BlendState::InUse;
  gmLinearCurve& curve = blend->get_curve();
  const gmLinearCurve::Key* first = curve.get_head();
  if (!first) return BlendState::Done;
  const gmLinearCurve::Key* last = first;
  while (last->next) last = last->next;
  if (time < first->param && first->value == 0.0) return BlendState::NotBegun;
  if (time >= last->param) return last->value != 0.0 ? BlendState::InUse : BlendState::Done;
  if (curve.evaluate(time) != 0.0) return BlendState::InUse;
  // A fade that comes back up later is still in use.
  const double next = curve.get_next_nonzero_param(time);
  return next >= 0.0 && next >= time ? BlendState::InUse : BlendState::Done;
}

double localTime(MeCtScheduler2::Track& track, double time) {
  MeCtTimeShiftWarp* warp = track.timing_ct();
  if (!warp || warp->controller_type() != MeTypeNames::MeCtTimeShiftWarp()) return time;
  return warp->get_curve().evaluate(time);
}

// Adds the writer's channels to the record; true when one of them was there already.
bool recordWriterChannels(MeController* writer, PruneRecord& record) {
  bool overlaps = false;
  SkChannelArray& channels = writer->controller_channels();
  for (int i = 0; i < channels.size(); ++i)
    if (!record.channels.insert({channels.name(i), int(channels.type(i))}).second) overlaps = true;
  return overlaps;
}

void pruneSchedule(MeCtScheduler2* scheduler, MeCtScheduler2* postureScheduler,
                   PruneRecord& record, double time, bool unreachableOnly = false);

// Whether the track's controller still contributes, given what newer tracks cover.
bool controllerInUse(MeController* animation, MeCtScheduler2::Track& track,
                     MeCtScheduler2* postureScheduler, PruneRecord& record, double time) {
  const std::string& type = animation->controller_type();
  if (type == MeTypeNames::MeCtScheduler2()) {
    auto* nested = static_cast<MeCtScheduler2*>(animation);
    const double local = localTime(track, time);
    if (nested == postureScheduler) {
      PruneRecord fresh;
      pruneSchedule(nested, postureScheduler, fresh, local);
      return true;
    }
    pruneSchedule(nested, postureScheduler, record, local);
    return nested->count_children() > 0;
  }
  if (type == MeTypeNames::SimpleNod()) {
    if (record.nod || record.gazeKeys[MeCtGaze::KeyNeck]) return false;
    record.nod = animation;
    return true;
  }
  if (type == MeTypeNames::Gaze()) {
    // A body motion or pose newer than the gaze has taken the joints it would turn.
    if (record.bodyMotion || record.pose) return false;
    auto* gaze = dynamic_cast<MeCtGaze*>(animation);
    bool contributes = false;
    for (int key = 0; gaze && key < MeCtGaze::KeyCount; ++key) {
      const float weight = gaze->get_key_weight(key);
      if (weight <= 0.0f || record.gazeKeys[key]) continue;
      contributes = true;
      if (weight >= 0.9999f) record.gazeKeys[key] = animation;
    }
    // A gaze with a handle may still be addressed by it.
    return contributes || !animation->handle().empty();
  }
  if (dynamic_cast<MeCtConstraint*>(animation)) {
    if (record.constraintKept) return false;
    record.constraintKept = true;
    return true;
  }
  if (type == MeTypeNames::Motion() || type == MeTypeNames::QuickDraw()) {
    if (!record.bodyMotion) record.bodyMotion = animation;
    return true;
  }
  if (type == MeTypeNames::Pose()) {
    if (record.pose) return false;
    record.pose = animation;
    return true;
  }
  if (type == MeTypeNames::MeCtChannelWriter()) return !recordWriterChannels(animation, record);
  if (type == MeTypeNames::MeCtCurveWriter()) {
    recordWriterChannels(animation, record);
    return true;
  }
  if (type != MeTypeNames::MeCtInterpolator())
    LOG("WARNING: Cannot prune unknown controller type \"%s\"", type.c_str());
  return true;
}

// A track held by more than its scheduler and the copies made while walking it (a host's track
// pointer) is reachable from outside.
bool heldElsewhere(const MeCtScheduler2::TrackPtr& track, long walkCopies) {
  return track.use_count() > MeCtScheduler2::kOwnTrackReferences + walkCopies;
}

void pruneSchedule(MeCtScheduler2* scheduler, MeCtScheduler2* postureScheduler,
                   PruneRecord& record, double time, bool unreachableOnly) {
  const MeCtScheduler2::TrackVector tracks = scheduler->tracks();
  MeCtScheduler2::TrackVector unused;
  for (auto it = tracks.rbegin(); it != tracks.rend(); ++it) {
    MeCtScheduler2::Track& track = **it;
    MeController* animation = track.animation_ct();
    bool inUse = animation != nullptr;
    if (inUse) {
      const BlendState state = blendState(track, time);
      // A track that has not begun leaves no mark on what newer tracks cover.
      if (state == BlendState::NotBegun) continue;
      inUse = state == BlendState::InUse;
    }
    if (inUse) inUse = controllerInUse(animation, track, postureScheduler, record, time);
    if (inUse || scheduler == postureScheduler) continue;
    // The copy of the list walked here.
    if (unreachableOnly && heldElsewhere(*it, 1)) continue;
    MePrunePolicy* policy = animation ? animation->prune_policy() : nullptr;
    if (!policy || policy->should_prune(animation, track.animation_parent()))
      unused.push_back(*it);
  }
  if (!unused.empty()) scheduler->remove_tracks(unused);
}

}  // namespace

namespace {

// Tracks the frame loop lets pile up before it prunes: a few per character, so that the check
// is rare and the pile small.
constexpr int kAutomaticPruneSlack = 16;

}  // namespace

void AvmCharacter::pruneUnreachableTracks() {
  MeCtScheduler2* const schedulers[] = {getHeadScheduler(),  getReachScheduler(),
                                        getGrabScheduler(),  getGazeScheduler(),
                                        getConstraintScheduler(), getMotionScheduler(),
                                        getPostureScheduler()};
  auto countTracks = [&schedulers] {
    int count = 0;
    for (MeCtScheduler2* scheduler : schedulers)
      if (scheduler) count += scheduler->track_count();
    return count;
  };
  const int count = countTracks();
  if (count < _tracksAfterPrune) _tracksAfterPrune = count;
  if (count < _tracksAfterPrune + kAutomaticPruneSlack) return;
  pruneSchedules(true);
  _tracksAfterPrune = countTracks();
}

int AvmCharacter::prune_controller_tree() {
  pruneSchedules(false);
  return 0;
}

void AvmCharacter::pruneSchedules(bool unreachableOnly) {
  AvScene* scene = AvScene::peekScene();
  AvSimulationManager* clock = scene ? scene->getSimulationManager() : nullptr;
  const double time = clock ? clock->getTime() : 0.0;
  MeCtScheduler2* posture = getPostureScheduler();

  PruneRecord record;
  for (MeCtScheduler2* scheduler : {getHeadScheduler(), getReachScheduler(), getGrabScheduler(),
                                    getGazeScheduler(), getConstraintScheduler(),
                                    getMotionScheduler()})
    if (scheduler) pruneSchedule(scheduler, posture, record, time, unreachableOnly);

  // The posture tracks stay whatever covers them; only schedulers nested in it are pruned.
  PruneRecord postureRecord;
  if (posture) pruneSchedule(posture, posture, postureRecord, time, unreachableOnly);
}
