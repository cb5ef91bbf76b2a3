#pragma once

#include "avatera_export.h"
#include "controllers/av_controller.h"

// Soft eyes: the four eyelid joints' vertical positions follow the left eyeball's pitch, so the
// lids move with the eyes (both eyes' lids follow the left eye). Incoming lid values from
// earlier controllers are blended towards the ends of each lid's range.
class AVATERA_API MeCtEyeLid : public AvController {
 public:
  // Below this magnitude a pitch or a lid value counts as 0.
  static constexpr float kThreshold = 0.0001f;

  MeCtEyeLid();
  ~MeCtEyeLid() override;

  // Declares the eyeball and lid channels, then runs the base's init.
  void init(AvmPawn* pawn) override;

  // Lid ranges are stored (smaller, larger); the pitch range (larger, smaller) as (maximum,
  // minimum).
  void set_upper_lid_range(float a, float b);
  void set_lower_lid_range(float a, float b);
  void set_eye_pitch_range(float a, float b);
  void set_lid_weights(float lower, float upper);

  float upper_lid_low() const { return _upper_lid[0]; }
  float upper_lid_high() const { return _upper_lid[1]; }
  float lower_lid_low() const { return _lower_lid[0]; }
  float lower_lid_high() const { return _lower_lid[1]; }
  float pitch_max() const { return _pitch_max; }
  float pitch_min() const { return _pitch_min; }
  float lower_lid_weight() const { return _lower_weight; }
  float upper_lid_weight() const { return _upper_weight; }

  // The lid value for an eye pitch p (degrees, positive looks down) and an incoming value v.
  static float lid_offset(float pitch_max, float pitch_min, float lid_low, float lid_high, float p,
                          float v);

  bool controller_evaluate(double time, MeFrameData& frame) override;
  const std::string& controller_type() const override;
  void print_state(int indent) override;

 private:
  float _lower_weight = 0.2f;
  float _upper_weight = 1.0f;
  float _upper_lid[2] = {-0.788f, 0.372f};
  float _lower_lid[2] = {-0.2f, 0.2f};
  float _pitch_max = 35.0f;
  float _pitch_min = -30.0f;
};
