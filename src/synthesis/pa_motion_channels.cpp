/*
 * Finds where each motion's channels lie in the context's buffer and splits the base joint's
 * transform between pose and world offset. buildMaps matches channels by joint name and type, and
 * applyMotionAt hands such a map to a motion so that its values land in the context's layout. The
 * base joint is looked up separately by findBaseJointChannels, whose indices readBaseTransform and
 * writeBaseTransform use. projectBaseTransform and removeBaseHeading take complementary parts of
 * one matrix, so they have to treat rest rotation, retarget and height alike.
 */
#include "synthesis/pa_motion_channels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "controllers/me_controller_context.h"
#include "gm/gm_vec.h"
#include "gm/qarn_math.h"
#include "skeleton/av_retarget.h"
#include "skeleton/sk_channel.h"
#include "skeleton/sk_channel_array.h"
#include "skeleton/sk_motion.h"
#include "synthesis/me_ct_motion.h"
#include "synthesis/pa_blend.h"
#include "synthesis/pa_blend_data.h"

namespace {

// The order gives _baseChannels and _baseIndices their meaning: 0 to 2 line up with matrix
// elements 12 to 14, which the loops rely on when they use 12 + k, and 3 is the rotation.
constexpr SkChannel::Type kBaseTypes[4] = {SkChannel::XPos, SkChannel::YPos, SkChannel::ZPos,
                                           SkChannel::Quat};

bool isBaseType(SkChannel::Type type) {
  return type == SkChannel::XPos || type == SkChannel::YPos || type == SkChannel::ZPos ||
         type == SkChannel::Quat;
}

// Normalized in double first, because the angle extraction expects a unit quaternion and float
// products drift from unit length.
qarn::euler_t eulerOf(const GmQuat& q) {
  qarn::quat_t unit(double(q.w), double(q.x), double(q.y), double(q.z));
  unit.normalize();
  return unit.euler();
}

GmQuat fromEuler(double pitch, double heading, double roll) {
  const qarn::quat_t q(qarn::euler_t(pitch, heading, roll));
  return GmQuat(float(q.w), float(q.x), float(q.y), float(q.z));
}

}  // namespace

PAMotionChannels::PAMotionChannels(PABlendData* data) : _data(data) {}

PAMotionChannels::~PAMotionChannels() = default;

void PAMotionChannels::bindChannels(MeControllerContext* context) { buildMaps(context, nullptr); }

void PAMotionChannels::buildMaps(MeControllerContext* context, const std::string* onlyJoint) {
  _maps.clear();
  _contextChannels.clear();
  _mapExtent = 0;
  _bound = context != nullptr;
  const PABlend* state = _data->state();
  if (!context || !state) {
    _extent = _mapExtent;
    return;
  }
  SkChannelArray& target = context->channels();
  for (SkMotion* motion : state->getMotions()) {
    // A null motion still gets an empty map, so map i keeps belonging to motion i.
    const int n = motion ? motion->channels().size() : 0;
    GmBuffer<int> map(n);
    GmBuffer<int> channels(n);
    // Filled with -1 first, so each continue below leaves its channel marked as absent.
    map.setall(-1);
    channels.setall(-1);
    for (int i = 0; i < n; ++i) {
      const SkChannelArray& own = motion->channels();
      const SkChannel::Type type = own.type(i);
      if (onlyJoint && (own.name(i) != *onlyJoint || !isBaseType(type))) continue;
      const int channel = target.search(own.name(i), type);
      if (channel < 0) continue;
      const int index = context->buffer_index(channel);
      if (index < 0) continue;
      map[i] = index;
      channels[i] = channel;
      // The extent is one past the last float used: a Quat of four floats at index 10 raises it to
      // 14.
      _mapExtent = std::max(_mapExtent, index + SkChannel::size(type));
    }
    _maps.push_back(map);
    _contextChannels.push_back(channels);
  }
  _extent = _mapExtent;
  for (int k = 0; k < 4; ++k)
    if (_baseIndices[k] >= 0)
      _extent = std::max(_extent, _baseIndices[k] + SkChannel::size(kBaseTypes[k]));
}

void PAMotionChannels::findBaseJointChannels(MeControllerContext* context,
                                             const std::string& jointName) {
  // Starts again from the maps' extent, so the reach of a base joint looked up earlier does not
  // linger.
  _extent = _mapExtent;
  for (int k = 0; k < 4; ++k) {
    _baseChannels[k] = context ? context->channels().search(jointName, kBaseTypes[k]) : -1;
    _baseIndices[k] = _baseChannels[k] >= 0 ? context->buffer_index(_baseChannels[k]) : -1;
    if (_baseIndices[k] >= 0)
      _extent = std::max(_extent, _baseIndices[k] + SkChannel::size(kBaseTypes[k]));
  }
}

GmMat PAMotionChannels::readBaseTransform(const float* buffer) const {
  GmMat m;
  if (_baseIndices[3] >= 0) {
    GmQuat q(buffer + _baseIndices[3]);
    q.get_mat(m);
  }
  // Elements 12 to 14 of the matrix are the translation; a missing channel leaves the 0 of the
  // identity.
  for (int k = 0; k < 3; ++k)
    if (_baseIndices[k] >= 0) m[12 + k] = buffer[_baseIndices[k]];
  return m;
}

void PAMotionChannels::writeBaseTransform(const GmMat& m, float* buffer) const {
  if (_baseIndices[3] >= 0) {
    const GmQuat q(m);
    // The Quat channel holds w first, then x, y and z.
    float* out = buffer + _baseIndices[3];
    out[0] = q.w;
    out[1] = q.x;
    out[2] = q.y;
    out[3] = q.z;
  }
  for (int k = 0; k < 3; ++k)
    if (_baseIndices[k] >= 0) buffer[_baseIndices[k]] = m[12 + k];
}

void PAMotionChannels::copyBuffer(GmBuffer<float>& to, const GmBuffer<float>& from) {
  if (to.size() != from.size()) to.size(from.size());
  if (from.size() > 0) std::memcpy(to.data(), from.data(), sizeof(float) * size_t(from.size()));
}

void PAMotionChannels::applyMotionAt(GmBuffer<int>& map, float* buffer, double time,
                                     SkMotion* motion) {
  if (!motion || motion->frames() == 0) return;
  const int frames = motion->frames();
  // The hint starts the frame search near the time; a motion of one frame, or of no length,
  // has no spacing to divide by.
  int hint = 0;
  const double duration = double(motion->duration());
  if (frames > 1 && duration > 0.0) {
    // Five frames over 2 seconds are 0.5 apart, so time 1.2 is frame 2.4 and the hint is 2. The
    // range is tested before the cast to int, so a time far past the end cannot overflow it.
    const double frame = time / (duration / double(frames - 1));
    if (frame >= double(frames - 1))
      hint = frames - 1;
    else if (frame > 0.0)
      hint = int(frame);
  }
  motion->apply(me_ct_narrow_time(time), buffer, &map, SkMotion::Linear, &hint, false, nullptr);
}

// The rest rotation turns the axis of the joint's rotation and leaves its angle; the heading is
// read from the result. With the height kept in the pose, a translation of (2, 0.9, 3) gives (2,
// 0, 3) here and (0, 0.9, 0) in removeBaseHeading.
GmMat PAMotionChannels::projectBaseTransform(const GmMat& m) const {
  GmQuat q(m);
  if (AvRetarget* retarget = _data->retarget())
    q = retarget->applyRetargetJointRotation(_data->baseJointName(), q);
  const GmQuat turned(q.axisAngle() * _restRotation);
  const qarn::euler_t e = eulerOf(turned);
  GmMat p;
  fromEuler(0.0, e.y, 0.0).get_mat(p);
  const PABlend* state = _data->state();
  const bool keepHeight = state && state->getIncrementWorldOffsetY();
  p[12] = m[12];
  p[13] = keepHeight ? m[13] : 0.0f;
  p[14] = m[14];
  return p;
}

GmMat PAMotionChannels::removeBaseHeading(const GmMat& m) const {
  GmQuat q(m);
  AvRetarget* retarget = _data->retarget();
  if (retarget) q = retarget->applyRetargetJointRotation(_data->baseJointName(), q);
  GmMat rest;
  _restRotation.get_mat(rest);
  const GmQuat turned(q.axisAngle() * rest);
  const qarn::euler_t e = eulerOf(turned);
  const GmQuat level = fromEuler(e.x, 0.0, e.z);
  // The steps are undone in reverse order, rest rotation first and retarget second, so the result
  // is back in the joint's own frame and can be written to the buffer.
  GmQuat back(level.axisAngle() * rest.rigidInverse());
  if (retarget) back = retarget->applyRetargetJointRotationInverse(_data->baseJointName(), back);
  GmMat r;
  back.get_mat(r);
  const PABlend* state = _data->state();
  const bool heightInWorldOffset = state && state->getIncrementWorldOffsetY();
  // Tests the same flag as projectBaseTransform with the opposite sense, so the height is counted
  // once, either here or in the world offset.
  if (!heightInWorldOffset) r[13] = m[13];
  return r;
}
