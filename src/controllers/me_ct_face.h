#pragma once

#include <memory>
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

  // Faces of one definition share one list (read-only).
  SkChannelArray& controller_channels() override;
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
  // half angle, which the weight scales. Never changed once made: faces made alike (the
  // characters of one face definition) share them.
  struct ShapeChannel {
    int neutral;  // the neutral face's channel
    bool rotation;
    float offset;  // position
    float axis[3];
    float half_angle;
  };
  // This face's own side of a shape channel.
  struct ShapePlace {
    // The channel's first float in the buffer, -1 when the face leaves it alone (not in the
    // buffer, or its joint removed); resolved with the neutral face's places.
    int buffer = -1;
    // The scaled rotation of the last weight applied: a viseme held at one weight needs no
    // sine and cosine frame after frame.
    float scaled_weight = 0.0f;
    float scaled[4] = {1.0f, 0.0f, 0.0f, 0.0f};
  };
  // A neutral-face channel the face writes: its first float in the buffer and in the neutral
  // posture, and its float count.
  struct NeutralPlace {
    int buffer;
    int rest;
    int floats;
  };
  struct Shape {
    std::string name;
    SkMotion* motion;
    int layout = -1;
  };
  // A shape's weight channel: its buffer place (-1 when the context lacks it) and the weight the
  // kept face was made with. Apart from the shapes, so that checking the weights of a held face
  // reads a few lines.
  struct ShapeWeight {
    int index = -1;
    float kept = 0.0f;
  };
  // The shape channels of one layout, a span of the shape channels.
  struct Layout {
    int begin;
    int end;
  };

  static bool same_shape_channels(const std::vector<ShapeChannel>& a,
                                  const std::vector<ShapeChannel>& b);
  // The list of shape channels equal to made that faces hold now, else made, shared from now on.
  static std::shared_ptr<const std::vector<ShapeChannel>> shared_shape_channels(
      std::vector<ShapeChannel> made);
  void add_shape(const std::string& name, SkMotion* motion, SkChannelArray& list);
  // The neutral face's channels, empty without one.
  SkChannelArray& neutral_channels() const;
  // Turns the shape's rotation channels without normalising them: each turned one is marked,
  // and normalised once after every shape is applied.
  void apply_shape(const Shape& shape, float weight, float* buffer, int buffer_size);
  // Lays out where the neutral face and each shape channel go in the buffer, from the buffer
  // indices of the last remap and the joints removed since; forgets the kept face.
  void resolve_places();
  // Whether the weights in the buffer are those of the kept face.
  bool weights_as_kept(const float* values, int size) const;

  // What an evaluation that finds the kept face reads comes first, side by side.
  double _duration = -1.0;
  SkMotion* _base_pose_p = nullptr;
  // The face is a function of its shapes' weights alone: the floats the last full evaluation
  // left in the neutral face's places and the weights it read there (_weights), for a buffer of
  // _kept_size floats (-1: nothing kept). An evaluation that finds the same weights writes
  // those floats again instead of turning every shape's channels. Not kept when a weight
  // channel lies in the face's own places, where the face would overwrite it.
  int _kept_size = -1;
  bool _weights_in_face = false;
  std::vector<float> _neutral_values;
  // Parallel to _shapes.
  std::vector<ShapeWeight> _weights;
  std::vector<NeutralPlace> _neutral_places;
  std::vector<float> _kept_face;
  // The neutral face as it was at init: evaluation reads no motion, so a motion asset that is
  // replaced or freed later cannot be read through a stale pointer. A copy shared with the faces
  // of the same neutral face (null without one), as is the list of the face's own channels.
  std::shared_ptr<SkChannelArray> _neutral_channels;
  std::shared_ptr<SkChannelArray> _channels;
  std::vector<Shape> _shapes;
  // Every layout's shape channels in one block, sized to fit, shared with the faces that made the
  // same (null when there are none); and this face's side of each.
  std::shared_ptr<const std::vector<ShapeChannel>> _shape_channels;
  std::vector<ShapePlace> _shape_places;
  std::vector<Layout> _layouts;
  std::vector<char> _base_include;
  std::vector<int> _base_float_offsets;
  std::vector<int> _base_buffer_indices;
  // Per neutral-face channel: turned by a shape in this evaluation.
  std::vector<char> _turned;
};
