/*
 * Lays the neutral posture into the frame buffer and adds each weighted shape on top. init()
 * gathers the shapes and copies the neutral values, finish_adding() reduces the shapes to
 * differences from them, and controller_map_updated() finds buffer floats by channel name.
 * resolve_places() joins those indices with the removed joints into the places evaluation writes,
 * so it has to run after either changes. controller_evaluate() reads the weights from the buffer
 * it writes and replays its last result while they hold still. Difference lists are immutable and
 * may be shared between faces; buffer places and cached rotations belong to one face.
 */
#include "controllers/me_ct_face.h"

#include <cmath>
#include <cstring>

#include "controllers/av_face_definition.h"
#include "controllers/me_controller_context.h"
#include "controllers/me_controller_type_names.h"
#include "controllers/me_ct_shared_channels.h"
#include "controllers/me_frame_data.h"
#include "gm/gm_prefetch.h"
#include "gm/gm_quat.h"
#include "gm/kcom_log.h"
#include "skeleton/sk_channel_array.h"
#include "skeleton/sk_motion.h"

namespace {

// Both callers pair this with a test for Quat, so a type that is neither drops out of the face.
bool isPosition(SkChannel::Type type) {
  return type == SkChannel::XPos || type == SkChannel::YPos || type == SkChannel::ZPos;
}

// Works on a copy, so the posture floats it is given stay as they are.
GmQuat unitQuat(const float* q) {
  GmQuat r(q);
  r.normalize();
  return r;
}

// Compares bits, not values: 0.0f and -0.0f differ, and a NaN equals itself. Two lists are
// therefore shared only when swapping one for the other cannot change a result.
bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

// Order counts, since layouts address the list by position. Members are compared one by one
// because the bytes of the whole struct may include padding after the bool.
bool MeCtFace::same_shape_channels(const std::vector<ShapeChannel>& a,
                                   const std::vector<ShapeChannel>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++) {
    const ShapeChannel& x = a[i];
    const ShapeChannel& y = b[i];
    if (x.neutral != y.neutral || x.rotation != y.rotation || !sameBits(x.offset, y.offset) ||
        !sameBits(x.half_angle, y.half_angle))
      return false;
    for (int k = 0; k < 3; k++)
      if (!sameBits(x.axis[k], y.axis[k])) return false;
  }
  return true;
}

std::shared_ptr<const std::vector<MeCtFace::ShapeChannel>> MeCtFace::shared_shape_channels(
    std::vector<ShapeChannel> made) {
  // Weak pointers keep no list alive: it goes away with the last face that holds it.
  static std::vector<std::weak_ptr<const std::vector<ShapeChannel>>> lists;
  // The move happens inside the callback, so the vector is still whole for comparing until the
  // callback runs.
  return me_ct_pooled(lists, made, same_shape_channels, [&made] {
    return std::make_shared<const std::vector<ShapeChannel>>(std::move(made));
  });
}

MeCtFace::MeCtFace() = default;

MeCtFace::~MeCtFace() = default;

const std::string& MeCtFace::controller_type() const { return MeTypeNames::Face(); }

void MeCtFace::print_state(int /*indent*/) { LOG("MeCtFace \"%s\"", getName().c_str()); }

void MeCtFace::init(AvFaceDefinition* definition) {
  // Everything is rebuilt: shapes of an earlier definition must not keep contributing.
  _duration = -1.0;
  _base_pose_p = nullptr;
  _neutral_channels.reset();
  _neutral_values.clear();
  _shapes.clear();
  _weights.clear();
  _shape_channels.reset();
  _shape_places.clear();
  _layouts.clear();
  _base_include.clear();
  _base_float_offsets.clear();
  _base_buffer_indices.clear();
  _neutral_places.clear();
  _kept_size = -1;
  _channels.reset();
  // The base set-up comes before the early return, so a controller without a definition is
  // initialised as well.
  MeController::init(nullptr);
  if (!definition || !definition->getFaceNeutral()) return;

  using Side = AvFaceDefinition::Side;
  // Room for every shape and channel at once (a shape named twice is added once).
  size_t shapes = 0;
  for (const auto& entry : definition->actionUnits()) {
    // These tests mirror the ones in the adding loop below. The count is only an upper bound for
    // reserve(), as add_shape() drops repeated names.
    const ActionUnit& unit = *entry.second;
    shapes += size_t(unit.is_left() && unit.left_motion()) +
              size_t(unit.is_right() && unit.right_motion()) +
              size_t(unit.is_bilateral() && unit.left_motion());
  }
  for (const auto& entry : definition->visemes()) shapes += size_t(entry.second.motion != nullptr);
  _shapes.reserve(shapes);
  _weights.reserve(shapes);
  // The weights' channels, then the neutral face's.
  SkChannelArray list;
  list.reserve(int(shapes) + definition->getFaceNeutral()->channels().size());
  for (const auto& entry : definition->actionUnits()) {
    const int number = entry.first;
    const ActionUnit& unit = *entry.second;
    if (unit.is_left() && unit.left_motion())
      add_shape(AvFaceDefinition::actionUnitChannelName(number, Side::Left), unit.left_motion(),
                list);
    if (unit.is_right() && unit.right_motion())
      add_shape(AvFaceDefinition::actionUnitChannelName(number, Side::Right), unit.right_motion(),
                list);
    // A bilateral unit uses its left motion. Where two of these tests hold for the same motion,
    // the unit gets two weights, and finish_adding() gives both shapes one layout.
    if (unit.is_bilateral() && unit.left_motion())
      add_shape(AvFaceDefinition::actionUnitChannelName(number, Side::Both), unit.left_motion(),
                list);
  }
  for (const auto& entry : definition->visemes())
    if (entry.second.motion) add_shape(entry.first, entry.second.motion, list);

  // Only the first frame of each motion is read, so the shared motions' key times are never
  // touched.
  _base_pose_p = definition->getFaceNeutral();
  _neutral_channels = me_ct_shared_channels(_base_pose_p->channels());
  if (_base_pose_p->frames() > 0) {
    const float* rest = _base_pose_p->posture(0);
    _neutral_values.assign(rest, rest + _base_pose_p->posture_size());
  }
  // Every neutral channel starts out written; remove_joint() clears flags and takes no entry out,
  // so channel indices never shift.
  _base_include.assign(size_t(neutral_channels().size()), 1);
  const SkChannelArray& neutral = neutral_channels();
  for (int i = 0; i < neutral.size(); i++) list.add(neutral.name(i), neutral.type(i));
  _channels = me_ct_shared_channels(list);

  finish_adding();
  // The eyeballs' channels stay in the list and only lose their flags. A neutral face without
  // eyeballs just gets the log line.
  remove_joint(MeTypeNames::EyeballLeft().c_str());
  remove_joint(MeTypeNames::EyeballRight().c_str());
}

// The first shape of a name wins. _shapes and _weights grow together here, which keeps them
// parallel, and each shape brings one weight channel.
void MeCtFace::add_shape(const std::string& name, SkMotion* motion, SkChannelArray& list) {
  for (const Shape& shape : _shapes)
    if (shape.name == name) return;
  _shapes.push_back(Shape{name, motion});
  _weights.push_back(ShapeWeight{});
  list.add(name, SkChannel::XPos);
}

SkChannelArray& MeCtFace::controller_channels() {
  return _channels ? *_channels : AvController::controller_channels();
}

// Without a neutral face this returns a static empty list, so callers loop zero times and need no
// null test. All faces share that list, so nothing may be added to it.
SkChannelArray& MeCtFace::neutral_channels() const {
  static SkChannelArray none;
  return _neutral_channels ? *_neutral_channels : none;
}

void MeCtFace::remove_joint(const char* jointName) {
  if (!jointName) {
    LOG("MeCtFace::remove_joint ERR: joint_name is NULL");
    return;
  }
  if (!_base_pose_p) {
    LOG("MeCtFace::remove_joint ERR: _base_pose_p is NULL");
    return;
  }
  bool found = false;
  for (int i = 0; i < neutral_channels().size() && size_t(i) < _base_include.size(); i++) {
    // The loop goes on after a match, because one joint can own several channels, such as three
    // positions and a rotation.
    if (neutral_channels().name(i) != jointName) continue;
    _base_include[size_t(i)] = 0;
    found = true;
  }
  if (!found) {
    LOG("MeCtFace::remove_joint ERR: joint '%s' NOT FOUND", jointName);
    return;
  }
  // Recomputes the places so that both the neutral values and the shape differences of the joint
  // stop, and drops the kept face that still holds them.
  resolve_places();
}

// Rebuilds everything derived from the shapes: float offsets, layouts and differences. The
// differences are measured against _neutral_values, so that copy has to be filled first.
void MeCtFace::finish_adding() {
  if (MeControllerContext* ctx = context()) ctx->child_channels_updated(this);
  _shape_channels.reset();
  _shape_places.clear();
  _layouts.clear();
  for (Shape& shape : _shapes) shape.layout = -1;
  if (!_base_pose_p) return;

  _base_float_offsets.assign(size_t(neutral_channels().size()), 0);
  int offset = 0;
  for (int i = 0; i < neutral_channels().size(); i++) {
    // A running sum: channels of 1, 1, 1 and 4 floats start at 0, 1, 2 and 3, and the next one
    // starts at 7.
    _base_float_offsets[size_t(i)] = offset;
    offset += SkChannel::size(neutral_channels().type(i));
  }
  const int rest_size = int(_neutral_values.size());

  std::vector<ShapeChannel> made;

  for (size_t s = 0; s < _shapes.size(); s++) {
    Shape& shape = _shapes[s];
    // Motions A, B, A get layouts 0, 1, 0: the third shape finds the first and adds no channels of
    // its own.
    for (size_t earlier = 0; earlier < s; earlier++)
      if (_shapes[earlier].motion == shape.motion) shape.layout = _shapes[earlier].layout;
    if (shape.layout >= 0) continue;
    shape.layout = int(_layouts.size());
    const int begin = int(made.size());
    // Pushed as an empty span first, so a shape that is skipped just below still has a valid
    // layout.
    _layouts.push_back(Layout{begin, begin});
    SkMotion* motion = shape.motion;
    // A shape without a frame, or a neutral face without one, has nothing to add.
    if (motion->frames() == 0 || rest_size == 0) continue;
    const float* target = motion->posture(0);
    const int target_size = motion->posture_size();

    const SkChannelArray& own = motion->channels();
    int shape_float = 0;
    for (int c = 0; c < own.size(); c++) {
      const SkChannel::Type type = own.type(c);
      const int n = SkChannel::size(type);
      const int at = shape_float;
      // Advanced before any channel is skipped; otherwise every later channel would read the wrong
      // floats.
      shape_float += n;
      // Other channel types are neither written nor changed by a face.
      if (!isPosition(type) && type != SkChannel::Quat) continue;
      // Matched by name and type, so the shape's motion may list its channels in another order
      // than the neutral face.
      const int match = neutral_channels().search(own.name(c), type);
      if (match < 0) continue;
      const int rest_float = _base_float_offsets[size_t(match)];
      // A posture shorter than its channel list promises is not read past its end.
      if (at + n > target_size || rest_float + n > rest_size) continue;
      const float* m = target + at;
      const float* r = _neutral_values.data() + rest_float;
      ShapeChannel channel{match, type == SkChannel::Quat, 0.0f, {0.0f, 0.0f, 0.0f}, 0.0f};
      if (!channel.rotation) {
        channel.offset = m[0] - r[0];
        // Channels the shape leaves where the neutral face has them cost nothing.
        if (channel.offset == 0.0f) continue;
      } else {
        // The shape's rotation relative to the neutral face, along the shorter way.
        GmQuat relative = unitQuat(m) * unitQuat(r).inverse();
        relative.normalize();
        const double sine = std::sqrt(double(relative.x) * relative.x +
                                      double(relative.y) * relative.y +
                                      double(relative.z) * relative.z);
        // No turn means no axis: this leaves out a channel that adds nothing and avoids dividing
        // by zero below.
        if (sine == 0.0) continue;
        // atan2 keeps its precision for small turns, where an arc cosine of w would lose digits. A
        // turn of 40 degrees is stored as a half angle of 20, in radians.
        channel.half_angle = float(std::atan2(sine, double(relative.w)));
        channel.axis[0] = float(relative.x / sine);
        channel.axis[1] = float(relative.y / sine);
        channel.axis[2] = float(relative.z / sine);
      }
      made.push_back(channel);
    }
    _layouts.back().end = int(made.size());
  }
  _layouts.shrink_to_fit();
  if (!made.empty()) {
    made.shrink_to_fit();  // kept, maybe by every character of this face, as it is
    // Sized before made is moved away; entry c here belongs to shape channel c for as long as both
    // live.
    _shape_places.assign(made.size(), ShapePlace{});
    _shape_channels = shared_shape_channels(std::move(made));
  }
  resolve_places();
}

// Looks up all buffer positions anew after the context's channels change, then rebuilds the places
// from them.
void MeCtFace::controller_map_updated() {
  if (!_base_pose_p) return;
  _base_buffer_indices.assign(size_t(neutral_channels().size()), -1);
  for (ShapeWeight& weight : _weights) weight.index = -1;
  MeControllerContext* ctx = context();
  if (!ctx) return;
  SkChannelArray& available = ctx->channels();
  // Two steps, name and type to context channel, then channel to buffer float; a miss in the first
  // gives -1, which later code takes as "not there".
  auto bufferIndex = [&](const std::string& name, SkChannel::Type type) {
    const int channel = available.search(name, type);
    return channel < 0 ? -1 : ctx->buffer_index(channel);
  };
  for (int i = 0; i < neutral_channels().size(); i++)
    _base_buffer_indices[size_t(i)] = bufferIndex(neutral_channels().name(i), neutral_channels().type(i));
  for (size_t s = 0; s < _shapes.size(); s++)
    _weights[s].index = bufferIndex(_shapes[s].name, SkChannel::XPos);
  resolve_places();
}

// Needs the offsets of finish_adding() and the indices of the last remap. Before the first remap
// there are no indices, so no neutral place is made and every shape channel gets -1.
void MeCtFace::resolve_places() {
  _kept_size = -1;
  _neutral_places.clear();
  const int channels = int(_base_buffer_indices.size());
  const int rest_size = int(_neutral_values.size());
  int kept_floats = 0;
  for (int i = 0; i < channels && size_t(i) < _base_include.size(); i++) {
    const int b = _base_buffer_indices[size_t(i)];
    if (!_base_include[size_t(i)] || b < 0) continue;
    const SkChannel::Type type = neutral_channels().type(i);
    // Types other than position and quaternion get 0 floats and are dropped two lines on.
    const int n = isPosition(type) ? 1 : type == SkChannel::Quat ? 4 : 0;
    const int offset = _base_float_offsets[size_t(i)];
    if (n == 0 || offset + n > rest_size) continue;
    _neutral_places.push_back(NeutralPlace{b, offset, n});
    kept_floats += n;
  }
  for (size_t c = 0; c < _shape_places.size(); c++) {
    const ShapeChannel& channel = (*_shape_channels)[c];
    const size_t i = size_t(channel.neutral);
    const bool written = channel.neutral < channels && i < _base_include.size() && _base_include[i];
    _shape_places[c].buffer = written ? _base_buffer_indices[i] : -1;
  }
  _weights_in_face = false;
  for (ShapeWeight& weight : _weights) {
    // A place at float 10 with 4 floats covers 10 to 13; a weight in there would be overwritten by
    // the face, so replaying is ruled out. An index of -1 never matches.
    for (const NeutralPlace& place : _neutral_places)
      if (weight.index >= place.buffer && weight.index < place.buffer + place.floats)
        _weights_in_face = true;
    weight.kept = 0.0f;
  }
  // Holds the floats of all places back to back in the order of _neutral_places; evaluation walks
  // both in step.
  _kept_face.assign(size_t(kept_floats), 0.0f);
}

// After a reset _kept_size is -1, which no buffer size equals, so the next evaluation is a full
// one.
bool MeCtFace::weights_as_kept(const float* values, int size) const {
  if (_kept_size != size || _weights_in_face) return false;
  for (const ShapeWeight& weight : _weights) {
    const int w = weight.index;
    if (w < 0 || w >= size) continue;
    // Written as a negated equality so that a NaN weight counts as changed.
    if (!(values[w] == weight.kept)) return false;
  }
  return true;
}

bool MeCtFace::controller_evaluate(double time, MeFrameData& frame) {
  const bool running = time < _duration;
  if (time < 0.0) return running;
  if (!_base_pose_p || _neutral_values.empty()) return false;
  // The weights, the places and the kept face asked for together: the loops below would
  // otherwise reach each list's lines one after the other.
  gm_prefetch_range(_weights.data(), sizeof(_weights[0]) * _weights.size());
  gm_prefetch_range(_neutral_places.data(), sizeof(_neutral_places[0]) * _neutral_places.size());
  gm_prefetch_range(_kept_face.data(), sizeof(_kept_face[0]) * _kept_face.size());

  GmBuffer<float>& buffer = frame.buffer();
  float* values = buffer.data();
  const int size = buffer.size();
  if (weights_as_kept(values, size)) {
    size_t k = 0;
    for (const NeutralPlace& place : _neutral_places) {
      if (place.buffer + place.floats <= size)
        for (int f = 0; f < place.floats; f++) values[place.buffer + f] = _kept_face[k + size_t(f)];
      // Advances even when the place does not fit the buffer, or the following places would take
      // the wrong kept floats.
      k += size_t(place.floats);
    }
    return false;
  }

  const float* rest = _neutral_values.data();
  // The neutral values go in first on every full evaluation, so differences never pile up over
  // frames: rest 2.0, offset 0.5 and weight 0.4 give 2.2 each time.
  for (const NeutralPlace& place : _neutral_places) {
    if (place.buffer + place.floats > size) continue;
    for (int f = 0; f < place.floats; f++) values[place.buffer + f] = rest[place.rest + f];
  }

  const int channels = int(_base_buffer_indices.size());
  _turned.assign(size_t(channels), 0);
  for (size_t s = 0; s < _shapes.size(); s++) {
    const Shape& shape = _shapes[s];
    const int w = _weights[s].index;
    if (w < 0 || w >= size) continue;
    const float weight = values[w];
    // Recorded before the threshold test, so that a weight too small to act is still compared next
    // time and its rise is noticed.
    _weights[s].kept = weight;
    // The negated test also skips a NaN weight.
    if (!(std::fabs(weight) > kWeightThreshold)) continue;
    apply_shape(shape, weight, values, size);
  }
  // Products of unit rotations stay unit to rounding: each turned channel is normalised once.
  for (int i = 0; i < channels; i++) {
    if (!_turned[size_t(i)]) continue;
    // Only channels that apply_shape() turned are marked, and it turns none without a buffer
    // place, so the index is not -1.
    float* q = values + _base_buffer_indices[size_t(i)];
    GmQuat result(q);
    result.normalize();
    q[0] = result.w;
    q[1] = result.x;
    q[2] = result.y;
    q[3] = result.z;
  }

  size_t k = 0;
  for (const NeutralPlace& place : _neutral_places) {
    if (place.buffer + place.floats <= size)
      for (int f = 0; f < place.floats; f++) _kept_face[k + size_t(f)] = values[place.buffer + f];
    k += size_t(place.floats);
  }
  // Set last, once weights and floats are both stored; from here on weights_as_kept() can succeed.
  _kept_size = size;
  return false;
}

// Rotations do not commute, so the order in which evaluation calls this for the shapes is part of
// the result.
void MeCtFace::apply_shape(const Shape& shape, float weight, float* buffer, int buffer_size) {
  if (shape.layout < 0) return;
  const Layout& layout = _layouts[size_t(shape.layout)];
  for (int c = layout.begin; c < layout.end; c++) {
    const ShapeChannel& channel = (*_shape_channels)[size_t(c)];
    ShapePlace& place = _shape_places[size_t(c)];
    const int b = place.buffer;
    if (b < 0) continue;
    const size_t i = size_t(channel.neutral);
    if (!channel.rotation) {
      if (b < buffer_size) buffer[b] += channel.offset * weight;
      continue;
    }
    if (b + 4 > buffer_size) continue;
    // The relative rotation scaled by the weight (beyond 1 it extrapolates, below 0 it turns
    // the other way), applied after what the buffer holds.
    if (weight != place.scaled_weight) {
      const float angle = channel.half_angle * weight;
      const float sine = std::sin(angle);
      place.scaled_weight = weight;
      // The weight scales the half angle: 20 degrees at weight 0.5 gives 10, a turn of 20 instead
      // of 40.
      place.scaled[0] = std::cos(angle);
      place.scaled[1] = channel.axis[0] * sine;
      place.scaled[2] = channel.axis[1] * sine;
      place.scaled[3] = channel.axis[2] * sine;
    }
    const GmQuat scaled(place.scaled[0], place.scaled[1], place.scaled[2], place.scaled[3]);
    const GmQuat result = scaled * GmQuat(buffer + b);
    _turned[i] = 1;
    buffer[b] = result.w;
    buffer[b + 1] = result.x;
    buffer[b + 2] = result.y;
    buffer[b + 3] = result.z;
  }
}
