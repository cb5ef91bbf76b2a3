#pragma once

#include <string>
#include <vector>

#include "avatera_export.h"
#include "controllers/av_controller.h"

class AvFaceDefinition;
class SkMotion;

// Poses a face from its definition: writes the neutral face's first frame into the buffer and
// adds, for every viseme and action-unit side, that shape's first frame minus the neutral
// face, scaled by the shape's weight. The weights are not the controller's: each shape has a
// weight channel (an XPos channel named after it) that the character's viseme writers fill
// earlier in the same frame. Position channels add up; a rotation is composed onto what the
// buffer holds. Euler, swing and twist channels, and the eyeballs, are left to others.
class AVATERA_API MeCtFace : public AvController {
 public:
  // Shapes whose weight magnitude is at or below this leave the face alone.
  static constexpr float kWeightThreshold = 0.01f;

  MeCtFace();
  ~MeCtFace() override;

  using MeController::init;
  // Replaces everything an earlier init built. A null definition, or one without a neutral
  // motion, gives a controller that writes nothing.
  void init(AvFaceDefinition* definition);
  // The neutral face's channels of that joint are no longer written; logs and changes nothing
  // for a null name, without a neutral face or for a joint it does not have.
  void remove_joint(const char* jointName);
  // Lays out the neutral posture and takes from each shape what it does to the neutral face's
  // channels.
  void finish_adding();

  void controller_map_updated() override;
  bool controller_evaluate(double time, MeFrameData& frame) override;
  double controller_duration() override { return _duration; }
  const std::string& controller_type() const override;
  void print_state(int indent) override;

  SkMotion* base_pose() const { return _base_pose_p; }
  int shape_count() const { return int(_shapes.size()); }
  // The weight channel's name and the shape's motion, in evaluation order.
  const std::string& shape_name(int index) const { return _shapes[size_t(index)].name; }
  SkMotion* shape_motion(int index) const { return _shapes[size_t(index)].motion; }
  // Shapes of one motion share one layout.
  int layout_count() const { return int(_layouts.size()); }

 private:
  // What one shape does to one neutral-face channel, taken from the shape's first frame at
  // init: a position offset, or a rotation (relative to the neutral one) as a unit axis and a
  // half angle, which the weight scales.
  struct ShapeChannel {
    int neutral;  // the neutral face's channel
    bool rotation;
    float offset;  // position
    float axis[3];
    float half_angle;
    // The scaled rotation of the last weight applied: a viseme held at one weight needs no
    // sine and cosine frame after frame.
    float scaled_weight = 0.0f;
    float scaled[4] = {1.0f, 0.0f, 0.0f, 0.0f};
  };
  struct Shape {
    std::string name;
    SkMotion* motion;
    int layout = -1;
    int weight_index = -1;
  };

  void add_shape(const std::string& name, SkMotion* motion);
  // Turns the shape's rotation channels without normalising them: each turned one is marked,
  // and normalised once after every shape is applied.
  void apply_shape(const Shape& shape, float weight, float* buffer, int buffer_size);

  double _duration = -1.0;
  SkMotion* _base_pose_p = nullptr;
  // The neutral face as it was at init: evaluation reads no motion, so a motion asset that is
  // replaced or freed later cannot be read through a stale pointer.
  SkChannelArray _neutral_channels;
  std::vector<float> _neutral_values;
  std::vector<Shape> _shapes;
  std::vector<std::vector<ShapeChannel>> _layouts;
  std::vector<char> _base_include;
  std::vector<int> _base_float_offsets;
  std::vector<int> _base_buffer_indices;
  // Per neutral-face channel: turned by a shape in this evaluation.
  std::vector<char> _turned;
};
