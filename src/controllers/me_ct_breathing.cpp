#include "controllers/me_ct_breathing.h"

#include <climits>
#include <cmath>
#include <mutex>

#include "controllers/me_controller_context.h"
#include "controllers/me_controller_type_names.h"
#include "controllers/me_ct_shared_channels.h"
#include "controllers/me_frame_data.h"
#include "gm/bool_attribute.h"
#include "gm/double_attribute.h"
#include "gm/gm_prefetch.h"
#include "gm/gm_synch_points.h"
#include "gm/kcom_log.h"
#include "gm/string_attribute.h"
#include "skeleton/av_asset_manager.h"
#include "skeleton/av_motion.h"
#include "skeleton/av_scene_services.h"

namespace {

const char* const kMotionAttribute = "breathing.motion";
const char* const kBlendChannelsAttribute = "breathing.useBlendChannels";
const char* const kBpmAttribute = "breathing.bpm";

// The built-in breath of the blend-channel mode: "breathX" over 51 frames at 30 per second;
// "breathY" is the key time itself.
const int kGeneratedFrames = 51;
const float kGeneratedFrameTime = 0.033333335f;
const float kGeneratedBreathX[kGeneratedFrames] = {
    -314.076f, -314.822f, -306.105f, -287.696f, -266.611f, -254.156f, -221.962f, -204.197f,
    -171.479f, -131.456f, -97.085f,  -62.244f,  -34.1823f, 27.1129f,  48.913f,   104.886f,
    128.478f,  163.525f,  196.806f,  227.198f,  257.267f,  281.45f,   300.513f,  303.802f,
    300.411f,  302.249f,  304.403f,  301.314f,  293.514f,  272.392f,  258.719f,  219.968f,
    211.476f,  164.294f,  141.273f,  94.0298f,  62.7389f,  13.6275f,  -15.886f,  -65.0322f,
    -94.177f,  -138.845f, -175.796f, -198.208f, -232.152f, -248.494f, -285.866f, -290.819f,
    -300.595f, -305.594f, -314.547f};
// Five sixths and five thirds of a second, as floats.
const double kGeneratedStroke = double(5.0f / 6.0f);
const double kGeneratedRelax = double(5.0f / 3.0f);

// The rate as a whole number for the state line; a rate outside the int range is cut to it.
int whole_rate(float bpm) {
  if (!(bpm == bpm)) return 0;
  if (bpm >= float(INT_MAX)) return INT_MAX;
  if (bpm <= float(INT_MIN)) return INT_MIN;
  return int(bpm);
}

}  // namespace

MeCtBreathing::MeCtBreathing() {
  set_type_name(MeTypeNames::Breathing());
  _first_layer.cycle = &_default_cycle;
  _layers.push_back(&_first_layer);
  set_top_from_stack();
  _inhaling_seen = _default_cycle.inhaling();
  // Unbound: the controller reacts to changes through notify, so that each takes its proper
  // path (a rate waits for the next breath, the blend-channel mode builds its motion).
  addStringAttribute(kMotionAttribute, "");
  addBoolAttribute(kBlendChannelsAttribute, false, nullptr);
  addDoubleAttribute(kBpmAttribute, 15.0);
}

MeCtBreathing::~MeCtBreathing() {
  while (!_layers.empty()) pop_layer();
  if (_pending_layer) discard_layer(_pending_layer.release());
  // The generated motion goes after the claims on it: members go in reverse order.
  _motion_hold.reset();
}

void MeCtBreathing::set_pending_motion(SkMotion* motion) {
  _pending_hold.reset(motion);
  _pending_motion = motion;
}

bool MeCtBreathing::cycle_in_use(const BreathCycle* cycle) const {
  if (_pending_layer && _pending_layer->cycle == cycle) return true;
  for (const auto& layer : _layers)
    if (layer->cycle == cycle) return true;
  return false;
}

void MeCtBreathing::discard_layer(BreathLayer* layer) {
  if (!layer) return;
  BreathCycle* cycle = layer->cycle;
  if (layer != &_first_layer) delete layer;
  // The same cycle may have been pushed twice; it goes with the last layer that holds it.
  if (cycle && cycle != &_default_cycle && !cycle_in_use(cycle)) delete cycle;
}

void MeCtBreathing::push_layer(std::unique_ptr<BreathLayer>& layer) {
  _layers.push_back(layer.get());
  layer.release();
  set_top_from_stack();
}

void MeCtBreathing::pop_layer() {
  BreathLayer* layer = _layers.back();
  _layers.pop_back();
  set_top_from_stack();
  discard_layer(layer);
}

void MeCtBreathing::push_breath_cycle(BreathCycle* cycle, int repetitions, bool atNextBreath) {
  if (!cycle) return;
  auto layer = std::make_unique<BreathLayer>(BreathLayer{cycle, repetitions});
  if (!atNextBreath) {
    push_layer(layer);
    return;
  }
  // The new layer is in place before the old one goes, so that a cycle both hold survives.
  std::unique_ptr<BreathLayer> replaced = std::move(_pending_layer);
  _pending_layer = std::move(layer);
  discard_layer(replaced.release());
}

void MeCtBreathing::pop_breath_cycle() { _pop_requested = true; }

void MeCtBreathing::clear_breath_cycles() {
  while (!_layers.empty()) pop_layer();
}

BreathLayer* MeCtBreathing::get_current_breath_layer() { return _top; }

void MeCtBreathing::set_bpm(float bpm, bool smooth) {
  if (smooth) {
    _pending_bpm = bpm;
    return;
  }
  _bpm = bpm;
  _pending_bpm = -1.0f;
}

float MeCtBreathing::motion_stroke_time() {
  if (!_motion) return -1.0f;
  const double stroke = _motion->synch_points().get_time(gmSynchPoints::STROKE);
  return stroke < 0.0 ? -1.0f : float(stroke);
}

void MeCtBreathing::set_motion(SkMotion* motion) {
  // Until the context remaps this controller, the buffer indices would be those of the previous
  // motion's channels: nothing is written meanwhile.
  _buffer_indices.size(0);
  _last_frame = 0;
  if (motion == _motion) {
    MeController::init(nullptr);
    return;
  }
  _motion_hold.reset(motion);
  _motion = motion;
  if (!motion) return;
  // Inactive, channels changed: the context remaps and restarts the controller.
  MeController::init(nullptr);
  gmSynchPoints& sync = motion->synch_points();
  double ready = sync.get_time(gmSynchPoints::READY);
  double stroke = sync.get_time(gmSynchPoints::STROKE);
  if (ready < 0.0) ready = -1.0;
  if (stroke < 0.0) stroke = -1.0;
  // A zero stroke time has no span between empty and full lungs.
  _ready_ratio = stroke == 0.0 ? 0.0f : float(ready / stroke);
}

void MeCtBreathing::build_generated_motion() {
  // Every controller breathes the same built-in curve, and playing a motion changes nothing in
  // it: one motion serves them all while any of them holds it.
  static std::weak_ptr<AvMotion> shared;
  // Characters may be built on several threads at once.
  std::lock_guard<std::mutex> lock(me_ct_pool_mutex());
  _generated_motion = shared.lock();
  if (_generated_motion) return;
  auto motion = std::make_shared<AvMotion>();
  SkChannelArray channels;
  channels.add("breathX", SkChannel::XPos);
  channels.add("breathY", SkChannel::XPos);
  motion->init(channels);
  for (int i = 0; i < kGeneratedFrames; i++) {
    const float keytime = float(i) * kGeneratedFrameTime;
    motion->insert_frame(i, keytime);
    float* posture = motion->posture(i);
    posture[0] = kGeneratedBreathX[i];
    posture[1] = keytime;
  }
  motion->synch_points().set_all(0.0, 0.0, kGeneratedStroke, kGeneratedStroke, kGeneratedStroke,
                                 kGeneratedRelax, kGeneratedRelax);
  shared = motion;
  _generated_motion = std::move(motion);
}

void MeCtBreathing::set_use_blend_channels(bool on) {
  if (_use_blend_channels && !on) {
    set_motion(nullptr);
    _default_cycle.min(_ready_ratio);
    _default_cycle.max(1.0f);
  }
  _use_blend_channels = on;
  if (!on) return;
  if (!_generated_motion) build_generated_motion();
  // Switching the mode on again plays the built-in curve again, whatever came in between.
  if (_motion == _generated_motion.get()) return;
  set_motion(_generated_motion.get());
  _default_cycle.min(_ready_ratio);
  _default_cycle.max(1.0f);
}

SkChannelArray& MeCtBreathing::controller_channels() {
  return _motion ? _motion->channels() : channels();
}

const std::string& MeCtBreathing::controller_type() const { return MeTypeNames::Breathing(); }

void MeCtBreathing::controller_map_updated() {
  if (!_motion) return;
  const int n = _motion->channels().size();
  _buffer_indices.size(n);
  const GmBuffer<int>& remap = remap_table();
  MeControllerContext* c = context();
  for (int i = 0; i < n; i++) {
    const int channel = c && i < remap.size() ? remap[i] : -1;
    _buffer_indices[i] = channel >= 0 ? c->buffer_index(channel) : -1;
  }
}

bool MeCtBreathing::controller_evaluate(double time, MeFrameData& frame) {
  // Motions whose owner deleted them outright are dropped.
  if (_pending_motion && !_pending_hold.get()) set_pending_motion(nullptr);
  if (_motion && !_motion_hold.get()) _motion = nullptr;
  if (!_motion) return true;
  // The layer, the cycle it held last frame and the motion's places asked for together: each
  // would otherwise wait for the one before it.
  gm_prefetch(_top);
  gm_prefetch(_cycle_hint);
  gm_prefetch(_buffer_indices.data());
  float motion_time = 0.0f;
  for (;;) {
    if (!_top) return true;
    BreathCycle* cycle = _top->cycle;
    _cycle_hint = cycle;
    const double duration = cycle->duration();
    const double speed = double(_bpm) / 60.0 * duration;
    const double elapsed = time - _cycle_start;
    // A cycle without length (an empty keyframe cycle) stays at its start.
    const double phase = duration > 0.0 ? std::fmod(speed * elapsed, duration) : 0.0;
    const float volume = cycle->value(elapsed, phase);
    motion_time = volume * motion_stroke_time();
    if (_inhaling_seen || !cycle->inhaling()) break;

    // A breath begins: whatever waited for it happens now.
    bool changed = false;
    if (_pending_bpm >= 0.0f) {
      _bpm = _pending_bpm;
      _pending_bpm = -1.0f;
      _cycle_start = time;
      changed = true;
    }
    if (_pending_motion) {
      SkMotion* motion = _pending_motion;
      set_motion(motion);
      set_pending_motion(nullptr);
      changed = true;
    }
    BreathLayer* top = _top;
    if (top->cyclesRemaining != -1 && --top->cyclesRemaining == 0) _pop_requested = true;
    if (_pop_requested) {
      pop_layer();
      _cycle_start = time;
      _pop_requested = false;
      changed = true;
    }
    if (_pending_layer) {
      push_layer(_pending_layer);
      _cycle_start = time;
      changed = true;
    }
    if (_top) _inhaling_seen = _top->cycle->inhaling();
    if (!changed) break;
  }
  _inhaling_seen = _top->cycle->inhaling();
  _motion_time = motion_time;
  sample_motion(motion_time, frame);
  return true;
}

void MeCtBreathing::sample_motion(float motion_time, MeFrameData& frame) {
  if (_motion->frames() == 0 || _buffer_indices.size() != _motion->channels().size()) return;
  // Before the motion (no stroke time makes every time negative), or no time at all.
  if (!(motion_time >= 0.0f)) return;
  float* buffer = frame.buffer().data();
  // Times count from the motion's first key, which the shared motion need not have at 0. Empty
  // lungs sample that key itself, which the motion's sampling leaves out unless it lies at 0.
  const float first = _motion->keytime(0);
  if (motion_time == 0.0f && first != 0.0f) {
    _motion->apply_frame(0, buffer, &_buffer_indices, _additive);
    _last_frame = 0;
    return;
  }
  _motion->apply(first + motion_time, buffer, &_buffer_indices, SkMotion::Linear, &_last_frame,
                 _additive, nullptr);
}

void MeCtBreathing::print_state(int /*indent*/) {
  std::string line = "MeCtBreathing";
  if (!getName().empty()) line += " \"" + getName() + "\"";
  line += ", motion";
  if (_motion) {
    if (!_motion->getName().empty()) line += "=\"" + _motion->getName() + "\"";
    if (!_motion->filename().empty()) line += " file=\"" + _motion->filename() + "\"";
  } else {
    line += "=NULL";
  }
  line += ", bpm=" + std::to_string(whole_rate(_bpm));
  line += ", topBreathCycle";
  if (BreathLayer* top = get_current_breath_layer()) {
    line += " name=\"" + top->cycle->type() + "\"";
    line += " cyclesRemaining=" + std::to_string(top->cyclesRemaining);
  } else {
    line += "=NULL";
  }
  LOG("%s", line.c_str());
}

void MeCtBreathing::notify(AvSubject* subject) {
  auto* attribute = dynamic_cast<AvAttribute*>(subject);
  const std::string* name = attribute ? &attribute->getName() : nullptr;
  if (name && *name == kMotionAttribute) {
    auto* text = dynamic_cast<StringAttribute*>(attribute);
    if (!text) return;
    AvAssetManager* assets = AvSceneServices::get()->getAssetManager();
    SkMotion* motion = assets ? assets->getMotion(text->getValue()) : nullptr;
    if (!motion) {
      LOG("No motion named %s found.", text->getValue().c_str());
      return;
    }
    if (_motion)
      set_pending_motion(motion);
    else
      set_motion(motion);
  } else if (name && *name == kBlendChannelsAttribute) {
    if (auto* flag = dynamic_cast<BoolAttribute*>(attribute))
      set_use_blend_channels(flag->getValue());
  } else if (name && *name == kBpmAttribute) {
    if (auto* rate = dynamic_cast<DoubleAttribute*>(attribute))
      set_bpm(float(rate->getValue()), true);
  } else {
    // "enable" and "handle" are the base's.
    MeController::notify(subject);
  }
}
