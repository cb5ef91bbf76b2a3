#include "controllers/me_ct_scheduler2.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <iostream>
#include <string>

#include "controllers/me_controller_type_names.h"
#include "controllers/me_ct_blend.h"
#include "controllers/me_ct_time_shift_warp.h"
#include "gm/gm_prefetch.h"
#include "gm/gm_synch_points.h"
#include "gm/kcom_log.h"
#include "skeleton/sk_motion.h"

namespace {

// Sync points closer than this to the start coincide with it.
const double kCoincidence = 0.00001;

}  // namespace

const std::string& MeCtScheduler2::Context::context_type() const {
  return MeTypeNames::MeCtScheduler2Context();
}

void MeCtScheduler2::Context::child_channels_updated(MeController* controller) {
  auto* scheduler = static_cast<MeCtScheduler2*>(container());
  if (!scheduler || !controller || !scheduler->_root_map.find(controller)) return;
  SkChannelArray& channels = scheduler->channels();
  const SkChannelArray& added = controller->controller_channels();
  const int floats = channels.floats();
  channels.merge(added);
  if (channels.floats() == floats) {
    controller->remap();
    return;
  }
  // New channels change the layout above: the tree root remaps everything at its next rebuild.
  channels.rebuild_search_map();
  if (MeControllerContext* outer = scheduler->context())
    outer->child_channels_updated(scheduler);
}

std::vector<MeCtScheduler2::TrackIndex::Entry>::const_iterator
MeCtScheduler2::TrackIndex::lower_bound(const MeController* key) const {
  // Addresses compared as std::less does, as the map did.
  return std::lower_bound(_entries.begin(), _entries.end(), key,
                          [](const Entry& entry, const MeController* k) {
                            return std::less<const MeController*>()(entry.first, k);
                          });
}

const MeCtScheduler2::TrackPtr* MeCtScheduler2::TrackIndex::find(const MeController* key) const {
  auto at = lower_bound(key);
  return at != _entries.end() && at->first == key ? &at->second : nullptr;
}

void MeCtScheduler2::TrackIndex::assign(MeController* key, const TrackPtr& track) {
  auto at = lower_bound(key);
  if (at != _entries.end() && at->first == key) {
    _entries[size_t(at - _entries.begin())].second = track;
    return;
  }
  const size_t place = size_t(at - _entries.begin());
  // Grown by half: a scheduler's few tracks would leave up to half of a doubled room unused.
  if (_entries.size() == _entries.capacity()) _entries.reserve(_entries.size() + _entries.size() / 2 + 1);
  _entries.emplace(_entries.begin() + std::ptrdiff_t(place), key, track);
}

void MeCtScheduler2::TrackIndex::forget(const MeController* key, const TrackPtr& track) {
  auto at = lower_bound(key);
  if (at != _entries.end() && at->first == key && at->second == track)
    _entries.erase(at);
}

MeCtScheduler2::Track::Track(MeController* animation, MeCtTimeShiftWarp* timing,
                             MeCtBlend* blending)
    : _blending(blending), _timing(timing), _animation(animation), _root(animation) {
  if (_animation) _animation->ref();
  if (_timing) {
    _timing->ref();
    _timing->set_child(_root);
    _root = _timing;
  }
  if (_blending) {
    _blending->ref();
    _blending->set_child(_root);
    _root = _blending;
  }
}

MeCtScheduler2::Track::~Track() {
  if (_blending) _blending->unref();
  if (_timing) _timing->unref();
  if (_animation) _animation->unref();
}

MeController* MeCtScheduler2::Track::animation_parent() const {
  std::shared_ptr<MeCtScheduler2> scheduler = _scheduler.lock();
  if (!scheduler) return nullptr;
  if (_timing) return _timing;
  if (_blending) return _blending;
  return scheduler.get();
}

MeCtScheduler2::MeCtScheduler2()
    : MeCtContainer(new Context), _self(this, [](MeCtScheduler2*) {}) {
  refresh_idle_answer();
}

MeCtScheduler2::~MeCtScheduler2() {
  LOG_TRACE("delete scheduler %s", getName().c_str());
  stop(me_ct_current_time());
  // Tracks that outlive the scheduler must not reach it, nor their roots its context.
  _self.reset();
  for (const TrackPtr& track : _tracks) container_context()->release_controller(track->_root);
  _root_map.clear();
  _animation_map.clear();
  _tracks.clear();
  _track_links.clear();
  channels().init();
}

MeController* MeCtScheduler2::child(int index) const {
  if (index < 0 || index >= int(_tracks.size())) return nullptr;
  return _tracks[size_t(index)]->_root;
}

void MeCtScheduler2::forget_track(const TrackPtr& track) {
  for (size_t i = 0; i < _tracks.size(); i++) {
    if (_tracks[i] == track) {
      _tracks.erase(_tracks.begin() + std::ptrdiff_t(i));
      const auto links = _track_links.begin() + std::ptrdiff_t(kTrackLinks * i);
      _track_links.erase(links, links + std::ptrdiff_t(kTrackLinks));
      refresh_idle_answer();
      break;
    }
  }
  if (track->_root) _root_map.forget(track->_root, track);
  if (track->_animation) _animation_map.forget(track->_animation, track);
  track->_scheduler.reset();
}

bool MeCtScheduler2::remove_child(MeController* child) {
  const TrackPtr* found = _root_map.find(child);
  if (!found) return false;
  // Keeps the track, and with it the root, alive until the removal is done.
  const TrackPtr track = *found;
  forget_track(track);
  // The root is no longer a track root here, so the context only stops it: detaching is ours.
  container_context()->remove_controller(child);
  container_context()->detach_controller(child);
  if (_tracks.empty()) channels().init();
  return true;
}

bool MeCtScheduler2::remove_track(const TrackPtr& track) {
  if (!track) return false;
  bool present = false;
  for (const TrackPtr& t : _tracks) present = present || t == track;
  if (!present) return false;
  forget_track(track);
  if (track->_root) {
    container_context()->remove_controller(track->_root);
    container_context()->detach_controller(track->_root);
  }
  if (_tracks.empty()) channels().init();
  return true;
}

void MeCtScheduler2::remove_tracks(const TrackVector& tracks) {
  bool removed = false;
  for (const TrackPtr& track : tracks) removed = remove_track(track) || removed;
  if (removed && _tracks.empty()) channels().init();
}

void MeCtScheduler2::controller_init() {
  while (!_tracks.empty()) {
    const TrackPtr track = _tracks.back();
    if (!track->_root || !remove_child(track->_root)) forget_track(track);
  }
  _root_map.clear();
  _animation_map.clear();
  channels().init();
}

void MeCtScheduler2::controller_map_updated() {
  for (const TrackPtr& track : _tracks)
    if (track->_root) track->_root->remap();
}

bool MeCtScheduler2::controller_evaluate(double time, MeFrameData& frame) {
  // Each track's controllers are reached one through the other: their lines asked for first.
  for (MeController* link : _track_links) gm_prefetch_for_write(link);
  // By index, holding each root (and with it the wrappers and the animation below it): a root's
  // evaluation may change the track list, or drop its own track. A reference on the root costs
  // less than a copy of the track's pointer, whose count is atomic, and the links lie side by
  // side rather than in each track.
  for (size_t i = 0; i < _track_links.size(); i += kTrackLinks) {
    MeController* root = _track_links[i];
    if (!root) continue;
    root->ref();
    root->evaluate(time, frame);
    root->unref();
  }
  return _stays_active || !_track_links.empty();
}

double MeCtScheduler2::controller_duration() {
  double longest = 0.0;
  for (const TrackPtr& track : _tracks) {
    if (!track->_root) continue;
    const double d = track->_root->controller_duration();
    if (d < 0.0) return -1.0;
    if (d > longest) longest = d;
  }
  return longest;
}

const std::string& MeCtScheduler2::controller_type() const {
  return MeTypeNames::MeCtScheduler2();
}

void MeCtScheduler2::print_state(int indent) {
  std::cout << controller_type();
  if (!getName().empty()) std::cout << " \"" << getName() << '"';
  std::cout << ":";
  if (_tracks.empty()) {
    std::cout << " No Tracks" << std::endl;
    return;
  }
  std::cout << std::endl;
  const std::string tabs(size_t(indent + 1), '\t');
  for (size_t i = 0; i < _tracks.size(); i++) {
    std::cout << tabs << "Track #" << (i + 1) << ": ";
    if (MeController* root = _tracks[i]->_root)
      root->print_state(indent + 1);
    else
      std::cout << "NULL _root!!!" << std::endl;
  }
}

MeCtScheduler2::TrackPtr MeCtScheduler2::create_track(MeCtBlend* blending,
                                                      MeCtTimeShiftWarp* timing,
                                                      MeController* animation) {
  auto track = std::make_shared<Track>(animation, timing, blending);
  track->_scheduler = _self;
  if (_tracks.size() == _tracks.capacity()) {
    // Grown by half, as the indexes are.
    _tracks.reserve(_tracks.size() + _tracks.size() / 2 + 1);
    _track_links.reserve(kTrackLinks * _tracks.capacity());
  }
  _tracks.push_back(track);
  _track_links.insert(_track_links.end(),
                      {track->_root, track->_blending, track->_timing, track->_animation});
  refresh_idle_answer();
  if (track->_root) _root_map.assign(track->_root, track);
  if (animation) _animation_map.assign(animation, track);
  if (MeController* root = track->_root) {
    // Joined and started as the context's add_controller would, without its remap: the channel
    // merge below remaps the root (at once, or with the whole tree when the channels grow), so
    // a remap here, against a list that may still lack the root's channels, is thrown away.
    container_context()->MeControllerContext::add_controller(root);
    if (active()) root->start(me_ct_current_time());
    container_context()->child_channels_updated(root);
  }
  return track;
}

MeCtScheduler2::TrackPtr MeCtScheduler2::track_for_anim_ctrl(MeController* animation) const {
  const TrackPtr* found = _animation_map.find(animation);
  return found ? *found : TrackPtr();
}

bool MeCtScheduler2::make_wrappers(MeController* controller, MeCtBlend*& blending,
                                   MeCtTimeShiftWarp** timing) {
  if (!controller) {
    LOG("ERROR: MeCtScheduler2::schedule(): no controller to schedule");
    return false;
  }
  blending = new MeCtBlend(nullptr);
  if (timing) *timing = new MeCtTimeShiftWarp(nullptr);
  const std::string& name = controller->getName();
  if (!name.empty()) {
    // One text per thread, reused for every wrapper's name: only the names' own copies allocate.
    static thread_local std::string wrapperName;
    blending->setName(wrapperName.assign("blending for ").append(name));
    if (timing) (*timing)->setName(wrapperName.assign("timing for ").append(name));
  }
  return true;
}

namespace {
void insert_blend_keys(MeCtBlend* blending, double time, MeCtScheduler2::BlendKey first,
                       MeCtScheduler2::BlendKey second) {
  gmLinearCurve& weight = blending->get_curve();
  weight.insert(time + first.time_offset, first.weight);
  weight.insert(time + second.time_offset, second.weight);
}
}  // namespace

MeCtScheduler2::TrackPtr MeCtScheduler2::schedule(MeController* controller, double time,
                                                  BlendKey first, BlendKey second) {
  MeCtBlend* blending = nullptr;
  MeCtTimeShiftWarp* timing = nullptr;
  if (!make_wrappers(controller, blending, &timing)) return TrackPtr();
  insert_blend_keys(blending, time, first, second);
  gmLinearCurve& local_time = timing->get_curve();
  local_time.insert(time, 0.0);
  local_time.insert(time + second.time_offset, second.time_offset);
  return create_track(blending, timing, controller);
}

MeCtScheduler2::TrackPtr MeCtScheduler2::schedule_untimed(MeController* controller, double time,
                                                          BlendKey first, BlendKey second) {
  MeCtBlend* blending = nullptr;
  if (!make_wrappers(controller, blending, nullptr)) return TrackPtr();
  insert_blend_keys(blending, time, first, second);
  return create_track(blending, nullptr, controller);
}

MeCtScheduler2::TrackPtr MeCtScheduler2::schedule(MeController* controller, double start,
                                                  double end, float blend_in, float blend_out) {
  MeCtBlend* blending = nullptr;
  MeCtTimeShiftWarp* timing = nullptr;
  if (!make_wrappers(controller, blending, &timing)) return TrackPtr();
  const double duration = controller->controller_duration();
  const bool known = duration >= 0.0;
  if (known) {
    // Ramps longer than the interval would put the keys out of order, and the track would then
    // play at full weight after its end: they share the interval instead.
    const double span = end > start ? end - start : 0.0;
    const double ramps = double(std::max(blend_in, 0.0f)) + double(std::max(blend_out, 0.0f));
    if (ramps > span) {
      const double scale = span / ramps;
      blend_in = float(double(blend_in) * scale);
      blend_out = float(double(blend_out) * scale);
    }
  }
  gmLinearCurve& weight = blending->get_curve();
  weight.insert(start, 0.0);
  weight.insert(blend_in > 0.0f ? start + blend_in : start, 1.0);
  if (known) {
    weight.insert(blend_out > 0.0f ? end - blend_out : end, 1.0);
    weight.insert(end, 0.0);
  }
  gmLinearCurve& local_time = timing->get_curve();
  local_time.insert(start, 0.0);
  if (known)
    local_time.insert(end, duration);
  else
    local_time.insert(kOpenEnd, kOpenEnd - start);
  return create_track(blending, timing, controller);
}

MeCtScheduler2::TrackPtr MeCtScheduler2::schedule(MeController* controller,
                                                  const gmSynchPoints& behavior) {
  MeCtBlend* blending = nullptr;
  MeCtTimeShiftWarp* timing = nullptr;
  if (!make_wrappers(controller, blending, &timing)) return TrackPtr();
  gmSynchPoints points = behavior;
  double t[gmSynchPoints::NUM_SYNCH_TAGS];
  for (int i = 0; i < gmSynchPoints::NUM_SYNCH_TAGS; i++) t[i] = points.get_time(i);
  const double start = t[gmSynchPoints::START];
  const double ready = t[gmSynchPoints::READY];
  const double relax = t[gmSynchPoints::RELAX];
  const double end = t[gmSynchPoints::STOP];
  const double now = me_ct_current_time();
  const double duration = controller->controller_duration();

  gmLinearCurve& weight = blending->get_curve();
  // A behaviour scheduled late fades in from now, over its own blend-in length. With an end,
  // the fade-in may not pass the blend-out: out of order, the keys would leave the track at
  // full weight for ever after its end.
  double fade_in = start < now ? now : start;
  double faded_in = fade_in + (ready - start > 0.0 ? ready - start : 0.0);
  if (duration >= 0.0) {
    const double blend_out = end - relax > 0.0 ? relax : end;
    faded_in = std::min(faded_in, blend_out);
    fade_in = std::min(fade_in, faded_in);
  }
  if (ready - start > 0.0) {
    weight.insert(fade_in, 0.0);
    weight.insert(faded_in, 1.0);
  } else {
    weight.insert(fade_in, 1.0);
  }
  if (duration >= 0.0) {
    if (end - relax > 0.0) weight.insert(relax, 1.0);
    weight.insert(end, 0.0);
  }

  gmLinearCurve& local_time = timing->get_curve();
  if (auto* motion = dynamic_cast<MotionController*>(controller)) {
    if (duration < 0.0) {
      local_time.insert(start, 0.0);
      local_time.insert(kOpenEnd, kOpenEnd - start);
    } else {
      schedule_motion_time(motion->scheduled_motion(), t, blending, timing);
    }
  } else if (controller->controller_type() == MeTypeNames::SimpleNod()) {
    local_time.insert(start, 0.0);
    local_time.insert(end, duration);
  }
  return create_track(blending, timing, controller);
}

void MeCtScheduler2::schedule_motion_time(SkMotion* motion, const double t[7],
                                          MeCtBlend* blending, MeCtTimeShiftWarp* timing) {
  // The motion's own time at each of the behaviour's sync points; its end is the motion length.
  double m[gmSynchPoints::NUM_SYNCH_TAGS];
  for (int i = 0; i < gmSynchPoints::NUM_SYNCH_TAGS; i++) {
    const double v = motion ? motion->synch_points().get_time(i) : -1.0;
    m[i] = v < 0.0 ? -1.0 : v;
  }
  m[gmSynchPoints::STOP] = motion ? double(motion->duration()) : 0.0;

  // Ready, stroke start and stroke may coincide with the start (a behaviour that begins in the
  // middle of its gesture); only a leading run of them counts, so sync times out of order
  // cannot skip a phase that has not begun.
  int k = 0;
  while (k < 3 && std::fabs(t[gmSynchPoints::READY + k] - t[gmSynchPoints::START]) < kCoincidence)
    k++;

  gmLinearCurve& local_time = timing->get_curve();
  if (k == 0) {
    for (int i = 0; i < gmSynchPoints::NUM_SYNCH_TAGS; i++) local_time.insert(t[i], m[i]);
    return;
  }
  // The phases before the start are skipped: the motion starts at the last coinciding point
  // and the blend ramps up until the next one.
  const int next = gmSynchPoints::READY + k;
  gmLinearCurve& weight = blending->get_curve();
  weight.clear();
  weight.insert(t[gmSynchPoints::START], 0.0);
  weight.insert(t[next], 1.0);
  weight.insert(t[gmSynchPoints::RELAX], 1.0);
  weight.insert(t[gmSynchPoints::STOP], 0.0);
  local_time.insert(t[gmSynchPoints::START], m[k]);
  for (int i = next; i < gmSynchPoints::NUM_SYNCH_TAGS; i++) local_time.insert(t[i], m[i]);
}
