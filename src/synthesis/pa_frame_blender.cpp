/*
 * Blends the weighted motions of a state into one pose and writes it to the controller's buffer.
 * Binding first resolves buffer positions for the listed joints and notes which of them each
 * motion animates. Each frame then samples one pose per weighted motion and folds it into a
 * running result. That result replaces the whole buffer or, when partial joints are set, just the
 * rotations of those joints, with retargeting applied on the way.
 */
#include "synthesis/pa_frame_blender.h"

#include <algorithm>

#include "controllers/me_controller_context.h"
#include "skeleton/av_retarget.h"
#include "skeleton/sk_channel.h"
#include "skeleton/sk_channel_array.h"
#include "skeleton/sk_motion.h"
#include "synthesis/pa_blend.h"
#include "synthesis/pa_blend_data.h"

PAFrameBlender::PAFrameBlender(PABlendData* data) : PAMotionChannels(data) {}

void PAFrameBlender::bindChannels(MeControllerContext* context) {
  PAMotionChannels::bindChannels(context);
  // Parallel to _jointNames; -1 marks a joint without a rotation channel in the context, which
  // blendFrames skips.
  _jointRotationIndices.assign(_jointNames.size(), -1);
  if (!context) return;
  SkChannelArray& channels = context->channels();
  for (size_t j = 0; j < _jointNames.size(); ++j) {
    const int channel = channels.search(_jointNames[j], SkChannel::Quat);
    if (channel >= 0) _jointRotationIndices[j] = context->buffer_index(channel);
  }
  _jointAnimated.clear();
  const PABlend* state = blendData()->state();
  if (!state) return;
  for (SkMotion* motion : state->getMotions()) {
    // One row per motion, all false for a null one, so that rows can be looked up by motion index.
    std::vector<bool> animated(_jointNames.size(), false);
    for (size_t j = 0; motion && j < _jointNames.size(); ++j)
      animated[j] = motion->channels().linear_search(_jointNames[j], SkChannel::Quat) >= 0;
    _jointAnimated.push_back(std::move(animated));
  }
}

void PAFrameBlender::poseOfMotion(int index, const GmBuffer<float>& buffer, double motionTime,
                                  GmBuffer<float>& out) {
  // Starting from the incoming buffer leaves sensible values in the channels this motion does not
  // drive.
  copyBuffer(out, buffer);
  SkMotion* motion = blendData()->state()->getMotions()[size_t(index)];
  applyMotionAt(channelMaps()[size_t(index)], out.data(), motionTime, motion);
  // Each pose loses its base heading before blending, so motions that face different ways do not
  // pull the blended base joint between their headings.
  writeBaseTransform(removeBaseHeading(readBaseTransform(out.data())), out.data());
}

void PAFrameBlender::blendFrames(GmBuffer<float>& buffer, const std::vector<double>& motionTimes) {
  PABlendData& data = *blendData();
  PABlend* state = data.state();
  if (!bound() || !fits(buffer.size())) return;
  const std::vector<double>& weights = data.weights();
  const int motionCount = state ? state->getNumMotions() : 0;
  // Motions, maps, weights and times are parallel lists; a state changed under a playing blend
  // data plays only what all of them still cover.
  const size_t usable = std::min({size_t(motionCount), weights.size(), motionTimes.size(),
                                  channelMaps().size()});

  int first = -1;
  double before = 0.0;
  for (size_t m = 0; m < usable; ++m) {
    // A motion of weight zero is never sampled. The first one with a weight seeds _result, and its
    // channel list decides what the later ones can change.
    if (weights[m] == 0.0) continue;
    if (first < 0) {
      first = int(m);
      poseOfMotion(first, buffer, motionTimes[m], _result);
      before = weights[m];
      continue;
    }
    // Built on demand, when a second weighted motion turns up, and again whenever the state's
    // motion count no longer matches.
    if (data.channelTable().size() != size_t(motionCount)) data.buildChannelTable();
    poseOfMotion(int(m), buffer, motionTimes[m], _pose);
    const double total = before + weights[m];
    if (total != 0.0) {
      // The share of the new motion in the weight so far, so the weights need not sum to 1.
      // Weights 0.2, 0.3, 0.5 give t = 0.6, then t = 0.5, which leaves linear channels with
      // exactly those shares. Rotations are interpolated pairwise, so their result can depend on
      // motion order.
      const float t = float(1.0 - before / total);
      const SkChannelArray& channels = state->getMotions()[size_t(first)]->channels();
      const GmBuffer<int>& map = channelMaps()[size_t(first)];
      const std::vector<int>& table = data.channelTable()[m];
      for (int i = 0; i < map.size(); ++i) {
        const int z = map[i];
        if (z < 0 || size_t(i) >= table.size() || table[size_t(i)] < 0) continue;
        SkChannel::interp(channels.type(i), &_result[z], &_pose[z], t, &_result[z]);
      }
    }
    before = total;
  }

  // Without a weighted motion _result was not filled this frame and must not be copied out. The
  // idle still has its base heading removed in place; any other state leaves the buffer as it
  // came.
  if (first < 0) {
    if (data.isIdle())
      writeBaseTransform(removeBaseHeading(readBaseTransform(buffer.data())), buffer.data());
    return;
  }

  AvRetarget* retarget = data.retarget();
  if (!hasPartialJoints()) {
    // What the state wrote comes from the motions' skeleton; the values earlier controllers
    // left in the buffer are the character's own already.
    if (retarget) {
      const SkChannelArray& channels = state->getMotions()[size_t(first)]->channels();
      const GmBuffer<int>& map = channelMaps()[size_t(first)];
      for (int i = 0; i < map.size(); ++i) {
        const int z = map[i];
        if (z < 0) continue;
        const SkChannel::Type type = channels.type(i);
        if (type == SkChannel::Quat) {
          const GmQuat q = retarget->applyRetargetJointRotation(channels.name(i), GmQuat(&_result[z]));
          _result[z] = q.w;
          _result[z + 1] = q.x;
          _result[z + 2] = q.y;
          _result[z + 3] = q.z;
        } else if (type == SkChannel::XPos || type == SkChannel::YPos || type == SkChannel::ZPos) {
          _result[z] = retarget->applyRetargetJointTranslation(channels.name(i), _result[z]);
        }
      }
    }
    copyBuffer(buffer, _result);
    return;
  }

  const bool additive = data.blendMode() == PABlendData::Additive;
  // Only the joints the state animates: the rotation of any other listed joint is the incoming
  // one, which additive mode would compose with itself.
  const std::vector<bool>* animated =
      size_t(first) < _jointAnimated.size() ? &_jointAnimated[size_t(first)] : nullptr;
  for (size_t j = 0; j < _jointNames.size() && j < _jointRotationIndices.size(); ++j) {
    const int z = _jointRotationIndices[j];
    // A rotation takes four floats, so all of them must lie inside the buffer.
    if (z < 0 || z + 4 > buffer.size()) continue;
    if (!animated || j >= animated->size() || !(*animated)[j]) continue;
    GmQuat q(&_result[z]);
    // Composed onto the rotation already in the buffer, before retargeting; overwrite mode drops
    // that incoming rotation.
    if (additive) q = GmQuat(&buffer[z]) * q;
    if (retarget) q = retarget->applyRetargetJointRotation(_jointNames[j], q);
    buffer[z] = q.w;
    buffer[z + 1] = q.x;
    buffer[z + 2] = q.y;
    buffer[z + 3] = q.z;
  }
}
