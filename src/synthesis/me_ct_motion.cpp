#include "synthesis/me_ct_motion.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "controllers/me_controller_context.h"
#include "controllers/me_controller_type_names.h"
#include "controllers/me_frame_data.h"
#include "gm/kcom_log.h"
#include "skeleton/av_motion.h"
#include "skeleton/av_motion_event.h"
#include "skeleton/av_retarget.h"
#include "skeleton/av_retarget_manager.h"
#include "skeleton/av_scene_services.h"
#include "skeleton/sk_motion.h"
#include "skeleton/sk_skeleton.h"

float me_ct_narrow_time(double t) {
  if (t > double(FLT_MAX)) return FLT_MAX;
  if (t < -double(FLT_MAX)) return -FLT_MAX;
  return float(t);
}

MeCtMotion::MeCtMotion() = default;

MeCtMotion::~MeCtMotion() = default;

bool MeCtMotion::init(const std::vector<std::string>& jointNames, SkMotion* motion,
                      AvmPawn* pawn) {
  _jointNames = jointNames;
  return init(motion, pawn, 0.0, 1.0);
}

void MeCtMotion::rebind(AvmPawn* pawn) {
  _lastFrame = 0;
  _character = pawn_is_character(pawn) ? pawn : nullptr;
  _characterWatch = pawn_watch(_character);
  _characterWatched = _characterWatch.alive();
  MeController::init(pawn);
}

bool MeCtMotion::init(SkMotion* motion, AvmPawn* pawn, double timeOffset, double timeScale) {
  if (!motion) {
    LOG("ERROR: MeCtMotion::init: no motion to bind to controller \"%s\"", getName().c_str());
    return false;
  }
  if (motion == _motion) {
    rebind(pawn);
    return true;
  }
  if (motion->frames() == 0) {
    LOG("ERROR: MeCtMotion::init: motion \"%s\" has no frames to play", motion->getName().c_str());
    return false;
  }
  // Checked in this order so that neither the narrowing nor the reciprocal can overflow.
  const bool scaleUsable = timeScale > 0.0 && timeScale <= double(FLT_MAX) &&
                           float(timeScale) > 0.0f && std::isfinite(1.0f / float(timeScale));
  if (!scaleUsable) {
    LOG("ERROR: MeCtMotion::init: time scale %g of motion \"%s\" is not a positive number",
        timeScale, motion->getName().c_str());
    return false;
  }
  if (!std::isfinite(timeOffset)) {
    LOG("ERROR: MeCtMotion::init: time offset of motion \"%s\" is not a number",
        motion->getName().c_str());
    return false;
  }

  _hold.reset(motion);
  _motion = motion;
  _avMotion = dynamic_cast<AvMotion*>(motion);
  rebind(pawn);
  if (MeControllerContext* c = context()) c->child_channels_updated(this);

  gmSynchPoints& points = synch_points();
  points.copy_scaled(motion->synch_points(), timeOffset, timeScale);
  const double in = points.get_interval(gmSynchPoints::START, gmSynchPoints::READY);
  const double out = points.get_interval(gmSynchPoints::RELAX, gmSynchPoints::STOP);
  set_in_out_times(me_ct_narrow_time(in < 0.0 ? 0.0 : in),
                   me_ct_narrow_time(out < 0.0 ? 0.0 : out));
  set_stroke_time(me_ct_narrow_time(points.get_time(gmSynchPoints::STROKE)));
  set_time_scale(1.0f / float(timeScale));

  _timeOffset = timeOffset;
  _loopCount = -1.0;
  refill_events();
  return true;
}

bool MeCtMotion::set_time_scale(float factor) {
  if (!(factor > 0.0f) || !std::isfinite(factor)) {
    LOG("ERROR: MeCtMotion::set_time_scale: factor %g of controller \"%s\" is not a positive "
        "number",
        double(factor), getName().c_str());
    return false;
  }
  // The stored times are the unscaled ones divided by the factor: undo the old, apply the new.
  const float in = float(in_time()) * _timeScale;
  const float out = float(out_time()) * _timeScale;
  const float stroke = stroke_time() * _timeScale;
  _timeScale = factor;
  set_in_out_times(in / factor, out / factor);
  set_stroke_time(stroke < 0.0f ? -1.0f : stroke / factor);
  return true;
}

SkChannelArray& MeCtMotion::controller_channels() {
  return _motion ? _motion->channels() : channels();
}

double MeCtMotion::controller_duration() {
  const double stop = synch_points().get_time(gmSynchPoints::STOP);
  return !_loop && stop >= 0.0 ? stop : -1.0;
}

const std::string& MeCtMotion::controller_type() const { return MeTypeNames::Motion(); }

void MeCtMotion::controller_map_updated() {
  const int n = _motion ? _motion->channels().size() : 0;
  _channelMap.size(n);
  _contextChannels.size(n);
  _channelMap.setall(-1);
  _contextChannels.setall(-1);
  _mapExtent = 0;
  MeControllerContext* c = context();
  if (!c || n == 0) return;
  SkChannelArray& own = _motion->channels();
  SkChannelArray& target = c->channels();
  auto map = [&](int i) {
    const int channel = target.search(own.name(i), own.type(i));
    if (channel < 0) return;
    const int index = c->buffer_index(channel);
    if (index < 0) return;
    _channelMap[i] = index;
    _contextChannels[i] = channel;
    _mapExtent = std::max(_mapExtent, index + SkChannel::size(own.type(i)));
  };
  if (_jointNames.empty()) {
    for (int i = 0; i < n; i++) map(i);
    reportFewBoundChannels(target.size());
    return;
  }
  // A joint list plays rotations only: the positions and the other joints stay untouched.
  for (const std::string& joint : _jointNames) {
    const int i = own.search(joint, SkChannel::Quat);
    if (i >= 0) map(i);
  }
}

void MeCtMotion::reportFewBoundChannels(int targetChannels) {
  const int n = _channelMap.size();
  if (_reportedFewBoundChannels || targetChannels == 0 || n == 0) return;
  int bound = 0;
  for (int i = 0; i < n; i++)
    if (_channelMap[i] >= 0) bound++;
  // Most channels unmatched is a motion made for another skeleton (other joint names), which
  // would otherwise play as a still pose without a word.
  if (2 * bound >= n) return;
  _reportedFewBoundChannels = true;
  SkSkeleton* skeleton = _character ? pawn_skeleton(_character) : nullptr;
  LOG("WARNING: Motion '%s' binds %d of its %d channels to skeleton '%s'; the others are not "
      "played (a motion made for another skeleton needs a joint map or a retarget).",
      _motion->getName().c_str(), bound, n, skeleton ? skeleton->getName().c_str() : "");
}

AvRetargetInterface* MeCtMotion::find_retarget() const {
  AvmPawn* pawn = character();
  if (!pawn || !_avMotion) return nullptr;
  SkSkeleton* skeleton = pawn_skeleton(pawn);
  if (!skeleton) return nullptr;
  return AvSceneServices::get()->getRetargetManager()->getRetarget(
      _avMotion->getMotionSkeletonName(), skeleton->getName());
}

bool MeCtMotion::controller_evaluate(double time, MeFrameData& frame) {
  if (!_motion) return false;
  if (!_hold.get()) {
    // Its owner deleted it outright: nothing is left to play.
    _motion = nullptr;
    _avMotion = nullptr;
    _events.clear();
    _nextEvent = 0;
    return false;
  }
  const double d = synch_points().get_time(gmSynchPoints::STOP);
  double t = time;
  bool alive = true;
  if (_loop) {
    // A stop time of 0 (a one-frame pose) has no passes to count: it holds its frame.
    const double q = d > 0.0 ? t / d : 0.0;
    if (q > 1.0) {
      const double passes = std::trunc(q);
      t = d * (q - passes);
      if (passes != _loopCount) {
        refill_events();
        _loopCount = passes;
      }
    }
  } else {
    alive = d > t;
  }

  GmBuffer<float>& buffer = frame.buffer();
  // A map made for another layout must not write past the buffer it is given.
  if (channel_map_fits(buffer.size())) {
    _motion->apply_from_start(me_ct_narrow_time(t), buffer.data(), &_channelMap,
                              SkMotion::InterpType(_interpolation), &_lastFrame, false, find_retarget());
    // Kept in locals: the calls are virtual, so the members would be read again after each.
    const int* channels = _contextChannels.data();
    const int n = _contextChannels.size();
    for (int i = 0; i < n; i++)
      if (channels[i] >= 0) frame.channel_updated(channels[i]);
  }
  fire_events(t);
  return alive;
}

void MeCtMotion::refill_events() {
  _events.clear();
  _nextEvent = 0;
  _lastFiredTime = -DBL_MAX;
  if (!_motion) return;
  const std::vector<AvMotionEvent*>& events = _motion->getMotionEvents();
  _events.insert(_events.end(), events.begin(), events.end());
  _eventsRevision = _motion->events_revision();
}

void MeCtMotion::fire_events(double time) {
  // A disabled event holds back the ones after it until the next refill; a time that is not a
  // number reaches none. The revision is asked before each event: the handler of the last one
  // may have deleted the rest ("removeevent"), and the queue then holds only what is left of
  // this pass.
  while (_motion) {
    if (_eventsRevision != _motion->events_revision()) {
      const double firedUpTo = _lastFiredTime;
      refill_events();
      _lastFiredTime = firedUpTo;
      while (_nextEvent < _events.size() && _events[_nextEvent]->getTime() <= firedUpTo)
        _nextEvent++;
    }
    if (_nextEvent >= _events.size()) return;
    AvMotionEvent* event = _events[_nextEvent];
    if (!event->isEnabled() || !(event->getTime() <= time)) return;
    _nextEvent++;
    _lastFiredTime = event->getTime();
    AvSceneServices::get()->handleMotionEvent(event, time);
  }
}

void MeCtMotion::print_state(int /*indent*/) {
  std::string line = "MeCtMotion";
  if (!getName().empty()) line += " \"" + getName() + "\"";
  line += ", motion";
  if (_motion) {
    if (!_motion->getName().empty()) line += " \"" + _motion->getName() + "\"";
    if (!_motion->filename().empty()) line += " file \"" + _motion->filename() + "\"";
  } else {
    line += "=NULL";
  }
  LOG("%s", line.c_str());
}
