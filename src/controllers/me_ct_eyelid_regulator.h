#pragma once

#include "avatera_export.h"
#include "controllers/av_controller.h"
#include "gm/gm_linear_curve.h"
#include "gm/gm_quat.h"

class AvObject;
class SkSkeleton;

// Random blinking, and upper lids that follow the eyes' pitch: turns a blink curve and the
// eyeball rotations into the weights of the blink action unit ("au_45_left", "au_45_right"),
// or of the viseme "blink" for a face without that unit. The face controller turns the weights
// into lid motion. Angles in degrees, times in seconds.
class AVATERA_API MeCtEyeLidRegulator : public AvController {
 public:
  // One lid's angles: the weight measures the lid angle between the base angle (0) and the
  // full angle (1); a blink runs it from the open angle to the close angle. Derived values
  // are recomputed lazily after a change.
  class LidSet {
   public:
    // Stored as given: the regulator orders them for upper and lower lids.
    void set_range(float base, float full);
    void set_close_angle(float angle);
    void set_tight(float tightness);
    void set_eye_pitch(float pitch);
    // The weight at blink value b (0 open, 1 closed), clamped to [0, 1].
    float value(float blink);
    // Logs the angles, after bringing them up to date.
    void print();

    float base_angle() const { return _base_angle; }
    float full_angle() const { return _full_angle; }
    float close_angle() const { return _close_angle; }
    float tightness() const { return _tightness; }
    float eye_pitch() const { return _eye_pitch; }
    bool dirty() const { return _dirty; }

   private:
    void update();

    bool _dirty = true;
    float _base_angle = 0.0f;
    float _full_angle = 0.0f;
    float _close_angle = 0.0f;
    float _diff = 0.0f;
    float _inverse_diff = 0.0f;
    float _tightness = 0.0f;
    float _open_angle = 0.0f;
    float _tight_sweep = 0.0f;
    float _full_sweep = 0.0f;
    float _eye_pitch = 0.0f;
  };

  MeCtEyeLidRegulator();
  ~MeCtEyeLidRegulator() override;

  // Declares the channels, runs the base's init and reads the pawn's "eyelid." attributes
  // (the regulator's own defaults for any the pawn lacks) and its eyeballs' pre-rotations.
  void init(AvmPawn* pawn) override;
  // The same readings from a character's attributes and skeleton (either may be null), for a
  // caller that holds them directly.
  void init(AvObject* character, SkSkeleton* skeleton);

  // Upper lids: base the smaller, full the larger; lower lids the other way round.
  void set_upper_range(float a, float b);
  void set_lower_range(float a, float b);
  void set_close_angle(float angle);
  void reset_eye_pitch();

  // Switching pitch tracking off also resets the eye pitch.
  void set_pitch_tracking(bool on);
  bool pitch_tracking() const { return _pitch_tracking; }
  void set_tight_upper(float tightness) { _tight_upper = tightness; }
  void set_tight_lower(float tightness) { _tight_lower = tightness; }
  void set_delay_upper(float delay) { _delay_upper = delay; }
  void set_delay_lower(float delay) { _delay_lower = delay; }
  float tight_upper() const { return _tight_upper; }
  float tight_lower() const { return _tight_lower; }
  float delay_upper() const { return _delay_upper; }
  float delay_lower() const { return _delay_lower; }
  // Restarts the blink cycle at the next evaluation.
  void blink_now() { _blink_now = true; }
  // Before init: which channels init declares.
  void set_use_blink_viseme(bool use) { _use_blink_viseme = use; }
  bool use_blink_viseme() const { return _use_blink_viseme; }

  LidSet& upper_left() { return _upper_left; }
  LidSet& lower_left() { return _lower_left; }
  LidSet& upper_right() { return _upper_right; }
  LidSet& lower_right() { return _lower_right; }
  // Empty until init.
  const gmLinearCurve& blink_curve() const;
  float period_min() const { return _period_min; }
  float period_max() const { return _period_max; }
  float current_period() const { return _current_period; }
  double blink_start() const { return _blink_start; }
  float left_weight() const { return _left_weight; }
  float right_weight() const { return _right_weight; }
  float smoothed_tightness() const { return _smoothed_tightness; }
  float stepped_tightness() const { return _stepped_tightness; }
  const GmQuat& left_prerotation() const { return _left_prerotation; }
  const GmQuat& right_prerotation() const { return _right_prerotation; }

  // Frame-rate independent: moves from towards to by (1 - base^(30 dt)) 0.99 + 0.01, at least
  // 0.01 and at most all the way.
  static float smooth(float base, float from, float to, double dt);

  // The "eyelid." attributes of the character this regulator observes.
  void notify(AvSubject* subject) override;

  void controller_map_updated() override;
  bool controller_evaluate(double time, MeFrameData& frame) override;
  const std::string& controller_type() const override;
  void print_state(int indent) override;

 private:
  // The pitch in degrees of an eyeball's buffer rotation seen through its pre-rotation; 0 when
  // its channel has no place in the buffer.
  float eye_pitch(int own_channel, const GmQuat& prerotation, MeFrameData& frame);
  void write_weight(int own_channel, float weight, MeFrameData& frame);
  // The own channel's first float in the frame's buffer, -1 when it has no place there or its
  // floats run past the buffer's end.
  int buffer_place(int own_channel, MeFrameData& frame) const;

  // An eyeball's pitch kept with the buffer floats it came from: eyes that hold still need no
  // Euler angles frame after frame. Forgotten at init, where the pre-rotations change.
  struct KeptPitch {
    bool valid = false;
    float rotation[4];
    float pitch;
  };
  // me_smoothing_fraction of the last smoothing and step asked: frames of one length need no
  // power each.
  struct KeptFraction {
    bool valid = false;
    float smoothing;
    float step;
    float fraction;
    float of(float smoothing, double dt);
  };
  // smooth, through a kept fraction.
  static float smooth_kept(KeptFraction& kept, float base, float from, float to, double dt);

  // What an evaluation reads first; the lower lids, which it does not read, last. The blink
  // curve is the same for every regulator: one, shared (see blink_curve).
  double _last_time = -1.0;
  double _blink_start = 0.0;
  float _current_period = 4.0f;
  float _period_min = 4.0f;
  float _period_max = 8.0f;
  bool _blink_now = false;
  bool _pitch_tracking = true;
  bool _use_blink_viseme = false;
  bool _has_blink_curve = false;
  LidSet _upper_left;
  LidSet _upper_right;
  GmQuat _left_prerotation;
  GmQuat _right_prerotation;
  KeptPitch _kept_pitch[2];
  float _tight_smoothing = 0.9f;
  float _tight_upper = 0.0f;
  float _smoothed_tightness = 0.0f;
  float _stepped_tightness = 0.0f;
  float _delay_upper = 0.3f;
  float _left_weight = 0.0f;
  float _right_weight = 0.0f;
  KeptFraction _tight_fraction;
  KeptFraction _delay_fraction;
  // Each own channel's place in the buffer and its floats, taken from the context at the remap
  // as motions take theirs, so that a frame reaches them without the channel lists.
  struct Place {
    int first = -1;
    int floats = 0;
  };
  static constexpr int kPlaces = 5;
  Place _places[kPlaces];
  float _delay_lower = 0.3f;
  float _tight_lower = 0.0f;
  LidSet _lower_left;
  LidSet _lower_right;
};
