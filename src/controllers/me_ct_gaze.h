#pragma once

#include <map>
#include <memory>
#include <string>

#include "avatera_export.h"
#include "controllers/av_controller.h"
#include "controllers/me_ct_gaze_joint.h"
#include "controllers/me_ct_gaze_key.h"
#include "gm/qarn_math.h"

class AvObject;
class SkJoint;
class SkSkeleton;

// Turns a character's eyes, head, neck and spine toward a target: a world point, a point in a
// joint's frame, or a point in a pawn's frame. Eight joints in four keys (lower back, chest, neck
// and head, eyes); callers set per-key biases, limits, smoothing and blend weights, and the
// controller spreads them over the keys' joints. Every joint takes its share of the turn within
// its limits and speed, measured against the rotation it reached the frame before, and the result
// replaces its rotation in the buffer, blended by its weight. The whole gaze fades in and out,
// now or at a scheduled simulation time.
//
// Angles are degrees and speeds degrees per second; pitch up is negative.
// Allocated on a cache line, so that the frame fields after the base (below) take the fewest lines.
class AVATERA_API MeCtGaze : public AvController {
 public:
  enum Key { KeyBack = 0, KeyChest = 1, KeyNeck = 2, KeyEyes = 3, KeyCount = 4 };
  enum Joint {
    Spine1 = 0,
    Spine2,
    Spine3,
    Spine4,
    Spine5,
    Skullbase,
    EyeballLeft,
    EyeballRight,
    JointCount
  };
  enum FadeMode { FadeNone = 0, FadeIn = 1, FadeOut = 2 };

  MeCtGaze();
  ~MeCtGaze() override;

  // The full key range.
  void init(AvmPawn* pawn) override;
  // Builds the keys, joints and channels for the keys key_low..key_high (clamped to 0..3 and put
  // in order) and reads the pawn's settings; everything set before is reset.
  void init(int key_low, int key_high, AvmPawn* pawn);
  // The same for a character given as its skeleton (for the eyeball check; may be null) and its
  // attributes (may be null).
  void init(int key_low, int key_high, SkSkeleton* skeleton, AvObject* character);
  // The character's "gaze.speedEyes", "gaze.speedNeck" and "gaze.limit*" attributes (defaults for
  // those missing) become the eye and head speeds and the keys' limits. init calls it; so may
  // whoever builds a character's controllers.
  void read_character_settings(AvObject* character);

  // "back", "chest", "head", "eyes" and their synonyms, in any case; -1 otherwise.
  static int key_index(const char* name);
  // Names of the joints in joint order; "UNKNOWN" outside 0..7.
  static const char* joint_name(int joint);

  // The key's blend weight when it lies in the key range, else 0.
  float get_key_weight(int key) const;

  // Non-finite coordinates are refused with a log line (false); the target stays as it was.
  // set_target keeps a target joint or pawn: the point then is its offset.
  bool set_target(float x, float y, float z);
  // The offset in the joint's frame; a null joint makes the point a world position. The joint's
  // skeleton is kept alive while it is the target.
  bool set_target_joint(SkJoint* joint, float x, float y, float z);
  // The offset in the frame of the named pawn's "world_offset" joint, found by name every frame:
  // a pawn removed or given another skeleton is never read through a stale pointer, and while it
  // is missing the gaze holds its last target point.
  bool set_target_pawn(const std::string& pawn, float x, float y, float z);
  // The target joint (a pawn target's joint, found now), or null; the point or offset.
  SkJoint* get_target_joint(float& x, float& y, float& z);
  const std::string& target_pawn() const { return _target_pawn; }

  // An extra rotation of every joint's task: the gaze looks angle degrees off its target toward
  // direction (0 up, 90 right, clockwise) with the given roll. Non-finite angles are refused.
  bool set_offset_polar(float direction, float angle, float roll);

  // Each clamped to [0, 1]: keys 0 and 1 take back, key 2 neck, key 3 eyes.
  void set_smooth(float back, float neck, float eyes);
  // Keys outside 0..3 are ignored here and below.
  void set_bias(int key, float pitch, float heading, float roll);
  // Linear over the keys from key_a (value_a) to key_b (value_b), both included; equal keys take
  // the mean of the two values.
  void set_bias_pitch(int key_a, int key_b, float value_a, float value_b);
  void set_bias_heading(int key_a, int key_b, float value_a, float value_b);
  void set_bias_roll(int key_a, int key_b, float value_a, float value_b);
  void set_blend(int key, float weight);
  void set_limit(int key, float pitch_up, float pitch_down, float heading, float roll);

  // Fades from the present fade weight: a fade-in does nothing at full weight. Either replaces a
  // running fade of the other direction.
  void set_fade_in(float interval);
  void set_fade_out(float interval);
  // Start the fade at the simulation time now + delay; a second fade scheduled for exactly the
  // same time is dropped. A delay that is not finite is refused with a log line (false).
  bool set_fade_in_scheduled(float interval, double delay);
  bool set_fade_out_scheduled(float interval, double delay);
  int fade_mode() const { return _fade_mode; }
  float fade_weight() const { return _fade_weight; }
  bool faded_out() const { return _faded_out; }
  size_t scheduled_fade_count() const { return _settings->scheduled_fades.size(); }

  // Joints below the priority joint take only a share of their turn, so the turn is spread over
  // the body up to it.
  void set_priority_joint(int joint) { _priority_joint = joint; }
  int priority_joint() const { return _priority_joint; }
  // Speed mode: the head speed is shared among the six body joints at the next start; the eyes
  // turn at their own speed.
  void set_speed(float head_speed, float eye_speed);
  // Time-hint mode: at the next start the head speed is derived from the angle the head has to
  // turn and the time it should take. A hint that is not positive keeps the head speed.
  void set_time_hint(float seconds);
  float head_speed() const { return _head_speed; }
  bool time_hint_enabled() const { return _time_hint_enabled; }
  float time_hint() const { return _time_hint; }
  // Seconds of the controller's own time after which it reports itself finished; negative (the
  // default) for never.
  void set_duration(float seconds) { _duration = seconds; }

  int key_low() const { return _key_low; }
  int key_high() const { return _key_high; }
  const MeCtGazeKey& key(int i) const { return _settings->keys[i]; }
  const MeCtGazeJoint& joint(int i) const { return _joints[i]; }
  MeCtGazeJoint& joint(int i) { return _joints[i]; }
  const qarn::quat_t& offset_rotation() const { return _offset_rotation; }
  SkSkeleton* skeleton() const { return _skeleton; }

  // Shared by every gaze once built (read-only); empty before.
  SkChannelArray& controller_channels() override;
  void controller_start() override;
  void controller_map_updated() override;
  bool controller_evaluate(double time, MeFrameData& frame) override;
  double controller_duration() override { return _duration; }
  const std::string& controller_type() const override;
  void print_state(int indent) override;

 private:
  struct ScheduledFade {
    int mode;
    float interval;
  };
  // The keys and the scheduled fades, and each joint, are allocations of their own, so that the
  // joints, walked every frame, lie in the frame pool apart from the settings, which a steady
  // frame does not read.
  struct Settings {
    MeCtGazeKey keys[KeyCount];
    std::map<double, ScheduledFade> scheduled_fades;
  };
  class Joints {
   public:
    Joints() {
      for (std::unique_ptr<MeCtGazeJoint>& part : _parts) part = std::make_unique<MeCtGazeJoint>();
    }
    MeCtGazeJoint& operator[](int i) { return *_parts[i]; }
    const MeCtGazeJoint& operator[](int i) const { return *_parts[i]; }

   private:
    std::unique_ptr<MeCtGazeJoint> _parts[JointCount];
  };

  void build(int key_low, int key_high, SkSkeleton* skeleton);
  void set_bias_span(int axis, int key_a, int key_b, float value_a, float value_b);
  void start_fade_in(float interval);
  void start_fade_out(float interval);
  bool schedule_fade(int mode, float interval, double delay);
  // Answers whether the controller is faded out.
  bool fade_step(float dt);
  void blend_keys_toward(float weight);
  void spread_dirty_settings();
  void update_head_matrices();
  void prepare();
  void derive_head_speed_from_time_hint();
  // False while a pawn target cannot be found; the last point then stands.
  bool update_target_point();
  SkJoint* resolve_target_joint();
  void release_target_joint();

  // What a frame reads comes first, in the lines after the base's.
  bool _start = false;
  bool _target_pawn_missing_logged = false;
  bool _faded_out = false;
  // Whether the settings hold scheduled fades (read every frame; the settings only when true).
  bool _fades_scheduled = false;
  bool _smoothing_dirty = false;
  bool _bias_dirty = false;
  bool _limits_dirty = false;
  bool _weights_dirty = false;
  int _fade_mode = FadeNone;
  float _duration = -1.0f;
  double _last_time = 0.0;
  // The shared list _channels holds.
  SkChannelArray* _channel_list = nullptr;
  // Skullbase and the eyeballs, whose global matrices are brought up to date (with their
  // ancestors) before the joints read them.
  SkJoint* _head_joints[3] = {nullptr, nullptr, nullptr};
  qarn::vector_t _target;
  // The world point of the last evaluation.
  qarn::vector_t _target_point;
  qarn::quat_t _offset_rotation;
  // Before the joints: comparing the name may read a vector's width past its characters.
  std::string _target_pawn;
  Joints _joints;

  SkJoint* _target_joint = nullptr;
  // The skeleton of the target joint, referenced while the joint is the target.
  SkSkeleton* _target_skeleton = nullptr;
  std::shared_ptr<SkChannelArray> _channels;
  std::unique_ptr<Settings> _settings = std::make_unique<Settings>();
  SkSkeleton* _skeleton = nullptr;
  int _key_low = 0;
  int _key_high = -1;
  int _priority_joint = EyeballLeft;
  float _head_speed = 1.0f;
  bool _time_hint_enabled = false;
  float _time_hint = 1.0f;
  float _fade_interval = 0.0f;
  float _fade_remaining = 0.0f;
  float _fade_weight = 1.0f;
  bool _bad_rotation_logged[JointCount] = {};
};
