#pragma once

#include "avatera_export.h"
#include "controllers/av_controller.h"
#include "gm/gm_quat.h"
#include "gm/gm_vec.h"
#include "skeleton/sk_channel_array.h"

class SkSkeleton;

// Saccades, the small quick jumps of the line of sight, added to both eyeballs on top of the
// rotation earlier controllers left in the buffer. Either a statistical model keeps drawing
// saccades (direction, magnitude, pause) from the tables of a conversational mode, or one
// explicit saccade is played. Angles are degrees, times seconds. Draws come from the toolkit's
// 15-bit generator, scaled by 1/32767.
// Allocated on a cache line, so that what an evaluation reads past the base (below) never
// straddles a line.
class AVATERA_API MeCtSaccade : public AvController {
 public:
  enum Mode { Talk = 0, Listen = 1, Think = 2 };
  static constexpr int kBinCount = 8;
  // Below this a drawn pause is drawn again.
  static constexpr float kMinimalPause = 0.001f;

  // Null skeleton allowed: the eyes then have no axes to turn about. Reseeds the generator with
  // the calendar time.
  explicit MeCtSaccade(SkSkeleton* skeleton);
  ~MeCtSaccade() override;

  // One saccade from the current rotation, starting at the simulation time. Callers first turn
  // the model off and the saccades on. A duration of 0 or less jumps at once.
  void spawn_once(float direction, float magnitude, float duration);
  // The current mode's table takes the first seven bins (0 to 270 degrees); the 315-degree bin
  // gets the rest of 100.
  void set_percentage_bins(float p0, float p1, float p2, float p3, float p4, float p5, float p6);
  // Talk and listen set both of their states; think its own pair. Means and variances count time
  // steps.
  void set_interval_parameters(float mean, float variance);
  void set_magnitude_limit(float limit);

  // Nothing is drawn or written while off; created off.
  void set_saccades_enabled(bool on) { _saccades_enabled = on; }
  bool saccades_enabled() const { return _saccades_enabled; }
  // True: random saccades from the model; false: explicit ones only.
  void set_use_model(bool model) { _use_model = model; }
  bool use_model() const { return _use_model; }
  // False (and the mode unchanged, with a log line) for a value other than 0, 1 or 2.
  bool set_mode(int mode);
  int mode() const { return _mode; }

  // The model's draws, in the current mode. A direction is one of the eight bins.
  float draw_direction();
  float draw_magnitude(float direction);
  // Also draws the interval state; never below the minimal pause.
  float draw_interval();
  // The magnitude law for a draw p in [0, 15], capped by the current mode's limit for the
  // direction.
  float magnitude_from_draw(float p, float direction) const;
  // Rotation-angle to duration, and the eased progress at a fraction x of the saccade.
  static float saccade_duration(float degrees) { return 0.0024f * degrees + 0.025f; }
  static float interpolation_factor(float x);

  float percentage_bin(int mode, int bin) const { return _bins[table_of(mode)][bin]; }
  float magnitude_limit(int mode) const { return _limits[mode]; }
  float state0_percentage(int mode) const { return _state0_percentage[mode]; }
  float interval_mean(int mode, int state) const { return _interval_mean[mode][state]; }
  float interval_variance(int mode, int state) const { return _interval_variance[mode][state]; }
  int interval_state() const { return _interval_state; }

  // The current saccade; a start time of -1 while none was ever planned.
  double start_time() const { return _start_time; }
  float duration() const { return _duration; }
  float magnitude() const { return _magnitude; }
  float direction() const { return _direction; }
  const GmVec& axis() const { return _axis; }
  const GmQuat& current_rotation() const { return _current; }
  const GmQuat& target_rotation() const { return _target; }
  double time_step() const { return _time_step; }
  // The world's axes in the left eyeball's zero-pose frame, and the left-to-right eye mapping.
  const GmVec& eye_axis(int i) const { return _eye_axes[i]; }
  const GmQuat& left_to_right() const { return _left_to_right; }
  int left_buffer_index() const { return _left_index; }
  int right_buffer_index() const { return _right_index; }

  bool controller_evaluate(double time, MeFrameData& frame) override;
  SkChannelArray& controller_channels() override { return _channels; }
  const std::string& controller_type() const override;
  // A rebuilt channel map moves the eyeball channels in the buffer.
  void controller_map_updated() override { _indices_ready = false; }

 private:
  static int table_of(int mode) { return mode == Think ? 1 : 0; }
  void init_buffer_index(MeFrameData& frame);
  // Plans the next saccade once the last one has finished moving.
  void update(double time);
  void apply(double time, MeFrameData& frame);
  // The rotation axis of a saccade in that direction, in the eye's zero-pose frame.
  GmVec saccade_axis(float direction) const;
  // The turn by the magnitude about the current axis.
  GmQuat saccade_rotation(float magnitude) const;

  // What every evaluation reads, in the line after the base's; with the saccades off nothing else.
  double _last_time = 0.0;
  double _time_step = 0.0;
  bool _indices_ready = false;
  bool _saccades_enabled = false;
  bool _use_model = true;
  SkChannelArray _channels;
  SkSkeleton* _skeleton;
  int _left_index = -1;
  int _right_index = -1;
  int _mode = Listen;
  int _interval_state = 0;
  double _start_time = -1.0;
  float _duration = 0.0f;
  float _magnitude = 0.0f;
  float _direction = 0.0f;
  GmVec _axis;
  GmQuat _start;
  GmQuat _target;
  GmQuat _current;
  GmQuat _left_to_right;
  GmVec _eye_axes[3];

  float _bins[2][kBinCount];
  float _limits[3];
  float _state0_percentage[3];
  float _interval_mean[3][2];
  float _interval_variance[3][2];
};
