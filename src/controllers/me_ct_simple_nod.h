#pragma once

#include <string>

#include "avatera_export.h"
#include "controllers/av_controller.h"

class SkJoint;

// Turns "spine4", "spine5" and "skullbase" together about one of their axes along a time curve:
// nods, shakes and tilts as a sine, or the wiggle and waggle curves. The angle is shared equally
// by the three joints and composed onto what earlier controllers wrote this frame. One lives as
// long as its head-scheduler track; its time runs from 0.
class AVATERA_API MeCtSimpleNod : public AvController {
 public:
  enum CurveMode { Sine = 0, Wiggle = 1, Waggle = 2 };
  enum Axis { Affirmative = 0, Negative = 1, Tilt = 2 };

  MeCtSimpleNod();
  ~MeCtSimpleNod() override;

  // Declares the three rotation channels, then does what every controller's init does.
  void init(AvmPawn* pawn) override;

  void set_curve_mode(int mode) { _curve_mode = mode; }
  int get_curve_mode() const { return _curve_mode; }
  // Seconds; also the time base of the curves. Not positive: the nod never finishes.
  void set_duration(float duration) { _duration = duration; }
  float get_duration() const { return _duration; }
  // Peak angle in degrees.
  void set_magnitude(float degrees) { _magnitude = degrees; }
  float get_magnitude() const { return _magnitude; }
  // Sine periods within the duration.
  void set_repetitions(float repetitions) { _repetitions = repetitions; }
  float get_repetitions() const { return _repetitions; }
  // The joints' local axis: 0 x (nod), 1 y (shake), 2 z (tilt); any other value turns nothing.
  void set_axis(int axis) { _axis = axis; }
  int get_axis() const { return _axis; }
  // Time unit of the wiggle and waggle curves.
  void set_period(float period) { _period = period; }
  float get_period() const { return _period; }
  // Shape of the wiggle (c, p) and waggle (b, c, p, q) curves.
  void set_shape(float b, float c, float p, float q);

  // The angle of the whole nod at local time t, in degrees; 0 outside the duration. False for
  // an unknown curve mode.
  bool angle_at(double t, double& degrees) const;

  void controller_map_updated() override;
  bool controller_evaluate(double time, MeFrameData& frame) override;
  double controller_duration() override { return _duration; }
  const std::string& controller_type() const override;
  void print_state(int indent) override;

 private:
  static constexpr int kJoints = 3;

  int _curve_mode = Sine;
  float _duration = -1.0f;
  float _magnitude = 0.0f;
  float _repetitions = 0.0f;
  int _axis = Affirmative;
  float _period = 1.0f;
  float _b = 1.0f;
  float _c = 1.0f;
  float _p = 1.0f;
  float _q = 1.0f;
  // The context's joint of each channel, found when the channels are mapped.
  SkJoint* _joints[kJoints] = {nullptr, nullptr, nullptr};
};
