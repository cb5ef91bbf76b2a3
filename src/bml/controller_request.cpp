/*
 * Puts motion controllers on a character's scheduler tracks at the times a behaviour's sync points
 * give, and fades or removes them again. The nod and posture constructors configure their
 * controller and write local sync times into the constant-speed scheduler; realizing reads the
 * times in behav_syncs and makes the track. Unscheduling rewrites that track's blend curve, and
 * cleanup removes the track unless the request is persistent. Each step finds the track through
 * the controller pointer, so nothing works on it after the references are released. Index 0 is
 * start, 1 ready, 2 to 4 the stroke points, 5 relax and 6 end.
 */
#include "bml/controller_request.h"

#include <algorithm>
#include <cmath>

#include "bml/behavior_scheduler.h"
#include "controllers/me_ct_blend.h"
#include "controllers/me_ct_scheduler2.h"
#include "controllers/me_ct_simple_nod.h"
#include "gm/gm_synch_points.h"
#include "gm/kcom_log.h"
#include "scene/avm_character.h"
#include "scene/av_scene.h"
#include "scene/av_simulation_manager.h"
#include "synthesis/me_ct_motion.h"

namespace BML {

namespace {

double sceneTimeOf(AvScene* scene) {
  AvSimulationManager* simulation = scene ? scene->getSimulationManager() : nullptr;
  return simulation ? simulation->getTime() : 0.0;
}

std::shared_ptr<BehaviorSchedulerConstantSpeed> constantSpeed(const BehaviorRequest& request) {
  return std::dynamic_pointer_cast<BehaviorSchedulerConstantSpeed>(request.getScheduler());
}

}  // namespace

MeControllerRequest::MeControllerRequest(const std::string& uniqueId, const std::string& localId,
                                         MeController* controller,
                                         MeCtScheduler2* trackScheduler,
                                         const BehaviorSyncPoints& syncPoints,
                                         const std::shared_ptr<BehaviorScheduler>& behaviorScheduler)
    : BehaviorRequest(uniqueId, localId, syncPoints),
      _controller(controller),
      _trackScheduler(trackScheduler) {
  // The request holds its own reference to both objects until release, so a controller created in
  // a derived constructor's initialiser list stays alive with it. Either pointer may be null; the
  // later steps then skip the track work.
  if (_controller) _controller->ref();
  if (_trackScheduler) _trackScheduler->ref();
  setScheduler(behaviorScheduler ? behaviorScheduler : buildSchedulerForController(controller));
}

MeControllerRequest::~MeControllerRequest() { release(); }

// Runs from cleanup and again from the destructor; nulling each pointer after its unref keeps the
// second run from dropping a reference twice.
void MeControllerRequest::release() {
  if (_trackScheduler) _trackScheduler->unref();
  _trackScheduler = nullptr;
  if (_controller) _controller->unref();
  _controller = nullptr;
}

void MeControllerRequest::realize_impl(const std::shared_ptr<BmlRequest>&, AvScene*) {
  if (!_controller || !_trackScheduler) return;
  const double start = behav_syncs.standardTime(0);
  const double ready = behav_syncs.standardTime(1);
  const double relax = behav_syncs.standardTime(5);
  const double end = behav_syncs.standardTime(6);
  if (_controller->getName().empty()) _controller->setName(unique_id);
  // A controller found again by its handle may still play on an earlier track: one controller
  // on two tracks would be evaluated twice, so the new timing replaces the old track.
  if (MeCtScheduler2::TrackPtr earlier = _trackScheduler->track_for_anim_ctrl(_controller))
    _trackScheduler->remove_track(earlier);
  // Motions and nods get all seven points, stroke times included. Other controllers get only
  // start, end and two blend lengths: with start 1, ready 1.5, relax 3 and end 4 they blend in
  // over 0.5 s and out over 1 s.
  if (dynamic_cast<MeCtMotion*>(_controller) || dynamic_cast<MeCtSimpleNod*>(_controller)) {
    gmSynchPoints points;
    points.set_all(start, ready, behav_syncs.standardTime(2), behav_syncs.standardTime(3),
                   behav_syncs.standardTime(4), relax, end);
    _trackScheduler->schedule(_controller, points);
  } else {
    _trackScheduler->schedule(_controller, start, end, float(ready - start), float(end - relax));
  }
}

void MeControllerRequest::unschedule(AvScene* scene, const std::shared_ptr<BmlRequest>&,
                                     double duration) {
  if (_controller && _trackScheduler) {
    MeCtScheduler2::TrackPtr track = _trackScheduler->track_for_anim_ctrl(_controller);
    if (track && track->blending_ct()) {
      gmLinearCurve& curve = track->blending_ct()->get_curve();
      const double t = sceneTimeOf(scene);
      // The weight is read before the later keys are cleared, because they shape the curve at this
      // moment. Keying it at t makes the fade start from the present weight instead of jumping: at
      // weight 0.8 and duration 0.5, it falls from 0.8 to 0 in half a second.
      const double weight = curve.evaluate(t);
      curve.clear_after(t);
      curve.insert(t, weight);
      curve.insert(t + duration, 0.0);
    }
  }
  // Lets the later cleanup take the track away even if the behaviour was meant to stay.
  persistent = false;
}

// A persistent request leaves its track on the scheduler and gives up only its own references;
// otherwise the track must go first, since the lookup needs both pointers.
void MeControllerRequest::cleanup(AvScene*, const std::shared_ptr<BmlRequest>&) {
  if (_trackScheduler && _controller && !persistent) {
    if (MeCtScheduler2::TrackPtr track = _trackScheduler->track_for_anim_ctrl(_controller))
      _trackScheduler->remove_track(track);
  }
  release();
}

NodRequest::NodRequest(const std::string& uniqueId, const std::string& localId, int type_,
                       float repeats_, float velocity_, float amount_, float smooth_,
                       AvmCharacter* character, const BehaviorSyncPoints& syncPoints)
    : MeControllerRequest(uniqueId, localId, new MeCtSimpleNod(),
                          character ? character->getHeadScheduler() : nullptr, syncPoints),
      type(type_),
      repeats(repeats_),
      velocity(velocity_),
      amount(std::clamp(amount_, -1.0f, 1.0f)),
      smooth(smooth_) {
  // Null when the scheduler is of another kind; the sync times are then left alone, but the nod
  // itself is still configured.
  auto timing = constantSpeed(*this);
  const double end = repeats / velocity;
  double ready = 0, stroke = 0, relax = 0;
  if (repeats >= 0.5f) {
    // Relax falls on the last quarter or three-quarter point of a cycle that fits in the repeats.
    // With 2 repeats at velocity 1, floor(1.75 * 2) = 3 gives 3 * 0.5 + 0.25 = 1.75, against an
    // end of 2; with 0.5 repeats it gives 0.25, the same as the stroke.
    relax = (std::floor((repeats - 0.25) * 2.0) * 0.5 + 0.25) / velocity;
    if (repeats >= 1.0f) {
      ready = 0.2 / velocity;
      stroke = 0.75 / velocity;
    } else {
      ready = 0.1 / velocity;
      stroke = 0.25 / velocity;
    }
  } else {
    // Below half a cycle the stroke sits in the middle, and ready is capped there so the points
    // stay in order: 0.4 repeats at velocity 1 give ready 0.1, stroke 0.2, relax 0.3 and end 0.4.
    stroke = end / 2.0;
    ready = std::min(0.1 / velocity, stroke);
    relax = end - ready;
  }
  if (timing) {
    timing->local[1] = ready;
    timing->local[2] = timing->local[3] = timing->local[4] = stroke;
    timing->local[5] = relax;
    timing->local[6] = end;
  }
  auto* nod = static_cast<MeCtSimpleNod*>(_controller);
  nod->init(character);
  if (type == NOD || type == SHAKE || type == TOSS) {
    nod->set_curve_mode(MeCtSimpleNod::Sine);
    nod->set_axis(type);
    nod->set_duration(float(end));
    // The clamped amount scales a full swing of 45 for a shake and 30 for the other two, so 0.5
    // gives 22.5 or 15; a negative amount flips the sign.
    nod->set_magnitude(amount * (type == SHAKE ? 45.0f : 30.0f));
    nod->set_repetitions(repeats);
  } else {
    LOG("WARNING: NodRequest::NodRequest(..): Unknown nod type=%d\n", type);
  }
}

NodRequest::NodRequest(const std::string& uniqueId, const std::string& localId, int type_,
                       float period_, float amount_, float smooth_, float warp_, float accel_,
                       AvmCharacter* character, const BehaviorSyncPoints& syncPoints)
    : NodRequest(uniqueId, localId, type_, period_, amount_, smooth_, warp_, accel_, -1.0f, -1.0f,
                 character, syncPoints) {}

NodRequest::NodRequest(const std::string& uniqueId, const std::string& localId, int type_,
                       float period_, float amount_, float smooth_, float warp_, float accel_,
                       float pitch_, float decay_, AvmCharacter* character,
                       const BehaviorSyncPoints& syncPoints)
    : MeControllerRequest(uniqueId, localId, new MeCtSimpleNod(),
                          character ? character->getHeadScheduler() : nullptr, syncPoints),
      type(type_),
      amount(std::clamp(amount_, -1.0f, 1.0f)),
      smooth(smooth_),
      warp(warp_),
      period(period_),
      accel(accel_),
      pitch(pitch_),
      decay(decay_) {
  setupWiggle(character);
}

// Shared by wiggles and waggles. With a period of 0.5 and an end of 2, ready is 0.25, the three
// stroke points are 0.5 and relax is 1.75, so half a period is left for each blend.
void NodRequest::setupWiggle(AvmCharacter* character) {
  auto timing = constantSpeed(*this);
  auto* nod = static_cast<MeCtSimpleNod*>(_controller);
  double end = timing ? timing->local[6] : 2.0;
  if (timing) {
    timing->local[1] = period / 2.0;
    timing->local[2] = timing->local[3] = timing->local[4] = period;
    // A fresh nod controller has no duration of its own: the movement lasts 2 s.
    if (!(end < 1e7)) end = 2.0;
    timing->local[5] = end - period / 2.0;
    timing->local[6] = end;
  }
  nod->init(character);
  nod->set_curve_mode(type == WAGGLE ? MeCtSimpleNod::Waggle : MeCtSimpleNod::Wiggle);
  nod->set_duration(float(end));
  nod->set_magnitude(amount * 15.0f);
  nod->set_period(period);
  // The curve's shape: the waggle's pitch, then warp and acceleration, then its decay.
  nod->set_shape(type == WAGGLE ? pitch : 1.0f, warp, accel, type == WAGGLE ? decay : 1.0f);
}

PostureRequest::PostureRequest(const std::string& uniqueId, const std::string& localId,
                               MeController* controller, double transitionTime_,
                               AvmCharacter* character, const BehaviorSyncPoints& syncPoints)
    : MeControllerRequest(uniqueId, localId, controller,
                          character ? character->getPostureScheduler() : nullptr, syncPoints),
      transitionTime(transitionTime_) {
  // Replaces the scheduler the base constructor set, since the transition has to be written into
  // its times. Both blends last the transition time: with 0.5 and an end of 10, ready and stroke
  // are 0.5 and relax is 9.5.
  auto timing = buildSchedulerForController(controller);
  timing->local[1] = timing->local[3] = transitionTime;
  timing->local[5] = timing->local[6] - transitionTime;
  setScheduler(timing);
}

BehaviorSpan PostureRequest::getBehaviorSpan() {
  BehaviorSpan span = behav_syncs.getBehaviorSpan(PERSISTENCE_LIMIT);
  const double ready = behav_syncs.standardTime(1);
  // A posture's span ends once it is fully blended in, not when it stops: ready at 0.5 and end at
  // 10 report 0.5. An unset time on either side leaves the span as it was.
  if (isTimeSet(ready) && isTimeSet(span.end) && ready < span.end) span.end = ready;
  return span;
}

}  // namespace BML
