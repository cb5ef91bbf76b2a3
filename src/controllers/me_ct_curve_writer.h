#pragma once

#include <vector>

#include "avatera_export.h"
#include "controllers/av_controller.h"
#include "gm/gm_buffer.h"
#include "gm/gm_linear_curve.h"
#include "skeleton/sk_channel_array.h"

// Plays one piecewise-linear curve per scalar channel (viseme weight curves, scripted channel
// animation). A curve writes its channel from its first key to its last; a key span that an
// evaluation stepped over entirely still writes its end value once. Each channel's place in the
// buffer is taken from the context at the remap.
class AVATERA_API MeCtCurveWriter : public AvController {
 public:
  MeCtCurveWriter();
  ~MeCtCurveWriter() override;

  using MeController::init;
  // One fresh empty curve per channel. A list holding a Quat or Swing channel is refused with a
  // log line per such channel: the writer then has no channels and no curves, and false is
  // answered.
  bool init(AvmPawn* pawn, const SkChannelArray& channels);

  int curve_count() const { return int(_curves.size()); }
  // Curve i belongs to channel i; keys are (time of the writer's own time line, value).
  gmLinearCurve& curve(int i) { return _curves[size_t(i)]; }

  void controller_map_updated() override;
  bool controller_evaluate(double time, MeFrameData& frame) override;
  SkChannelArray& controller_channels() override { return _channels; }
  // The latest last-key time over all curves.
  double controller_duration() override;
  const std::string& controller_type() const override;
  void print_state(int /*indent*/) override {}

 private:
  static double last_key_time(gmLinearCurve& curve);

  SkChannelArray _channels;
  GmBuffer<int> _start_index;
  // Per channel, from the last remap: its float in the buffer, -1 when it has none.
  GmBuffer<int> _buffer_index;
  std::vector<gmLinearCurve> _curves;
  std::vector<bool> _not_yet_written;
};
