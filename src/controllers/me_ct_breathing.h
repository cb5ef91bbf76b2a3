#pragma once

#include <memory>
#include <string>
#include <vector>

#include "avatera_export.h"
#include "controllers/av_controller.h"
#include "controllers/me_ct_breathing_cycle.h"
#include "gm/gm_buffer.h"
#include "skeleton/sk_channel_array.h"
#include "skeleton/sk_motion.h"

class AvMotion;
class SkMotion;

// One entry of the breathing stack.
struct AVATERA_API BreathLayer {
  BreathCycle* cycle;
  // Breaths left before the layer pops itself; -1 for ever.
  int cyclesRemaining;
};

// The stack and rate operations that the breathing command drives.
class AVATERA_API MeCtBreathingInterface {
 public:
  virtual ~MeCtBreathingInterface() = default;

  // The layer takes the cycle (the controller's default cycle excepted). With atNextBreath it
  // waits for the next breath, replacing a layer already waiting.
  virtual void push_breath_cycle(BreathCycle* cycle, int repetitions, bool atNextBreath) = 0;
  // At the next breath.
  virtual void pop_breath_cycle() = 0;
  // At once, the default layer too: nothing is written until a cycle is pushed.
  virtual void clear_breath_cycles() = 0;
  virtual int get_breath_cycle_count() = 0;
  // Null when the stack is empty.
  virtual BreathLayer* get_current_breath_layer() = 0;
  virtual float get_bpm() = 0;
  // Smooth waits for the next breath and restarts the cycle there; otherwise the rate changes
  // at once (the phase jumps) and a waiting rate is dropped.
  virtual void set_bpm(float bpm, bool smooth) = 0;
};

// Breathes by playing a motion not at its own speed but at the respiratory volume of the top
// breath cycle: the motion's span from its first key to its stroke time runs from empty to full
// lungs. Everything deferred (rate, motion, pops, pushes, repetition counts) happens when a
// breath begins, at the rising edge of the top cycle's inhaling flag. In the blend-channel mode
// the motion is a built-in curve of the two parameter channels "breathX" and "breathY".
class AVATERA_API MeCtBreathing : public MeCtBreathingInterface, public AvController {
 public:
  MeCtBreathing();
  ~MeCtBreathing() override;

  void push_breath_cycle(BreathCycle* cycle, int repetitions, bool atNextBreath) override;
  void pop_breath_cycle() override;
  void clear_breath_cycles() override;
  int get_breath_cycle_count() override { return int(_layers.size()); }
  BreathLayer* get_current_breath_layer() override;
  float get_bpm() override { return _bpm; }
  void set_bpm(float bpm, bool smooth) override;

  void set_use_blend_channels(bool on);
  bool get_use_blend_channels() const { return _use_blend_channels; }

  // Not owned: motions belong to the asset manager. The motion itself is never changed; a
  // motion whose first key is not at 0 is sampled from its first key.
  void set_motion(SkMotion* motion);
  SkMotion* get_motion() const { return _motion; }
  // Taken at the next breath.
  // Held (SkMotion) until it is taken at the next breath or replaced.
  void set_pending_motion(SkMotion* motion);
  SkMotion* get_pending_motion() const { return _pending_motion; }
  // Whether the motion is added to what the buffer holds rather than written over it.
  void set_additive(bool additive) { _additive = additive; }
  bool get_additive() const { return _additive; }
  LinearBreathCycle* get_default_breath_cycle() { return &_default_cycle; }
  // The layer waiting for the next breath, or null.
  BreathLayer* get_pending_breath_layer() const { return _pending_layer.get(); }
  bool is_pop_pending() const { return _pop_requested; }
  // -1 when no rate waits.
  float get_pending_bpm() const { return _pending_bpm; }
  // The ready sync time over the stroke sync time of the last motion set.
  float get_ready_ratio() const { return _ready_ratio; }
  // The motion time of the last evaluation: volume times the motion's stroke time.
  float get_motion_time() const { return _motion_time; }

  void controller_map_updated() override;
  bool controller_evaluate(double time, MeFrameData& frame) override;
  SkChannelArray& controller_channels() override;
  double controller_duration() override { return -1.0; }
  const std::string& controller_type() const override;
  void print_state(int indent) override;

  // Reacts to "breathing.motion", "breathing.useBlendChannels" and "breathing.bpm"; the base
  // handles the rest ("enable", "handle").
  void notify(AvSubject* subject) override;

 private:
  // Deletes the layer (the first layer, the controller's own, excepted), and its cycle unless
  // that is the default one or another layer still holds it.
  void discard_layer(BreathLayer* layer);
  // Onto the stack / the top off it and discarded.
  void push_layer(std::unique_ptr<BreathLayer>& layer);
  void pop_layer();
  bool cycle_in_use(const BreathCycle* cycle) const;
  void set_top_from_stack() { _top = _layers.empty() ? nullptr : _layers.back(); }
  // The motion's stroke sync time, -1 when undefined.
  float motion_stroke_time();
  void build_generated_motion();
  void sample_motion(float motionTime, MeFrameData& frame);

  // What every evaluation reads comes first, side by side. The claims on the motions (SkMotion)
  // let one removed from the assets meanwhile breathe on.
  SkMotion* _motion = nullptr;
  SkMotionHold _motion_hold;
  // The top layer, null when there is none: kept with every change of the stack, so that a
  // frame reaches the layer without the stack's storage first.
  BreathLayer* _top = nullptr;
  // The cycle the last frame sampled, only ever asked for beside the layer's line (it may have
  // been replaced in the layer, which is handed out, or deleted since).
  BreathCycle* _cycle_hint = nullptr;
  SkMotion* _pending_motion = nullptr;
  double _cycle_start = 0.0;
  GmBuffer<int> _buffer_indices;
  float _bpm = 15.0f;
  float _motion_time = 0.0f;
  int _last_frame = 0;
  bool _inhaling_seen = true;
  bool _additive = true;
  bool _pop_requested = false;
  bool _use_blend_channels = false;
  // The default cycle and the layer the stack starts with are the controller's own, beside the
  // fields above: a frame of that stack reads no other block.
  BreathLayer _first_layer{nullptr, -1};
  LinearBreathCycle _default_cycle{0.0f, 1.0f};
  SkMotionHold _pending_hold;
  // Top at the back; every change goes through push_layer, pop_layer or set_top_from_stack.
  // The layers are owned (see discard_layer).
  std::vector<BreathLayer*> _layers;
  float _ready_ratio = 0.0f;
  float _pending_bpm = -1.0f;
  std::unique_ptr<BreathLayer> _pending_layer;
  std::shared_ptr<AvMotion> _generated_motion;
};
