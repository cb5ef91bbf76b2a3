/*
 * Builds copies of a gesture motion that pause before or after the stroke, and offers the
 * smoothing and noise that make such a pause look natural. Both builders first ask holdFrames for
 * the held frame and the number of extra frames, falling back to a plain copy when it refuses;
 * they then shift the later sync points, create the frames one by one and copy whole postures into
 * them. The poststroke builder goes on to edit the held stretch in place. smoothByMask and
 * addJointNoise work on any motion and change it directly.
 */
#include "skeleton/av_stroke_hold.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "gm/gm_quat.h"
#include "gm/gm_synch_points.h"
#include "gm/kcom_log.h"
#include "gm/perlin_noise.h"
#include "skeleton/av_motion.h"
#include "skeleton/av_motion_build.h"
#include "skeleton/sk_channel.h"
#include "skeleton/sk_channel_array.h"
#include "skeleton/sk_motion.h"

namespace {

// The frame a sync point falls on, -1 when the point is undefined.
int syncFrame(const SkMotion& source, int index) {
  // With 30 frames over 2 seconds, a time of 0.5 gives 7.5 and so frame 7. The comparison with the
  // frame count is made in double, before the cast, because a value beyond the int range cannot be
  // converted.
  gmSynchPoints points = source.synch_points();
  const double t = points.get_time(index);
  if (t < 0.0) return -1;
  const double frame = t * double(source.frames()) / double(source.duration());
  // Any time past the end answers the frame count, so that a far one stays outside the motion.
  return frame < double(source.frames()) ? int(frame) : source.frames();
}

// The held frame (where sync point `point` falls) and the number of frames the hold adds; false,
// with a log line, when they cannot be had. A hold needs a positive duration to turn seconds
// into frames, a negative hold would read postures past the end of the source, and the held
// frame must lie inside the motion.
bool holdFrames(const SkMotion& source, float hold, const char* builder, int point, int& held,
                int& extra) {
  // Written as a negated comparison so that a NaN duration is refused too; the hold test below
  // does the same.
  if (source.frames() < 2 || !(source.duration() > 0.0f)) {
    LOG("%s ERR: motion %s has no duration, hold not added.", builder, source.getName().c_str());
    return false;
  }
  if (!(hold >= 0.0f) || !std::isfinite(hold)) {
    LOG("%s ERR: hold time %f is not valid, hold not added.", builder, hold);
    return false;
  }
  held = syncFrame(source, point);
  if (held < 0 || held >= source.frames()) {
    LOG("%s ERR: the %s time of motion %s is undefined or lies outside its %d frames, hold not "
        "added.",
        builder, gmSynchPoints::tag_label(point), source.getName().c_str(), source.frames());
    return false;
  }
  // The fraction is dropped later: 30 frames over 2 seconds with a hold of 0.25 seconds give 3.75,
  // so 3 frames are added.
  const float extraFrames = float(source.frames()) * hold / source.duration();
  // The held motion counts its frames in an int.
  if (double(extraFrames) > double(INT_MAX) - double(source.frames())) {
    LOG("%s ERR: hold time %f is too long for motion %s, hold not added.", builder, hold,
        source.getName().c_str());
    return false;
  }
  extra = int(extraFrames);
  return true;
}

// Every defined point from firstShifted on moves by hold; undefined points stay undefined.
void setShiftedSyncPoints(const SkMotion& source, int firstShifted, float hold,
                          gmSynchPoints& target) {
  gmSynchPoints points = source.synch_points();
  double t[gmSynchPoints::NUM_SYNCH_TAGS];
  for (int i = 0; i < gmSynchPoints::NUM_SYNCH_TAGS; i++) {
    t[i] = points.get_time(i);
    if (i >= firstShifted && t[i] >= 0.0) t[i] += double(hold);
  }
  // The seven times go in index order; a change of NUM_SYNCH_TAGS must be matched in this call.
  target.set_all(t[0], t[1], t[2], t[3], t[4], t[5], t[6]);
}

// Copies a whole frame by the size of the receiving motion, so both motions must have the same
// channel layout. An empty layout is skipped, since memcpy must not be given null pointers even
// for zero bytes.
void copyPosture(const SkMotion& from, int fromFrame, SkMotion& to, int toFrame) {
  const size_t floats = size_t(to.posture_size());
  if (floats > 0) std::memcpy(to.posture(toFrame), from.posture(fromFrame), floats * sizeof(float));
}

}  // namespace

AvMotion* buildPrestrokeHoldMotion(const SkMotion& source, float hold) {
  int held = 0, extra = 0;
  if (!holdFrames(source, hold, "SkMotion::buildPrestrokeHoldMotion", gmSynchPoints::STROKE_START,
                  held, extra))
    return copyMotion(source);
  const int count = source.frames();
  const float duration = source.duration();

  AvMotion* motion = new AvMotion;
  setShiftedSyncPoints(source, gmSynchPoints::STROKE_START, hold, motion->synch_points());
  // The channels must be set before frames are inserted, and a frame must be inserted before its
  // posture can be written.
  motion->init(source.channels());
  for (int i = 0; i < count + extra; i++) {
    motion->insert_frame(i, duration * float(i) / float(count));
    // With 10 frames, held = 3 and extra = 4, frames 0 to 2 are copied as they are, frames 3 to 7
    // all show source frame 3, and frames 8 to 13 show source frames 4 to 9. The held posture thus
    // appears extra + 1 times, once for itself.
    const int from = i < held ? i : (i <= held + extra ? held : i - extra);
    copyPosture(source, from, *motion, i);
  }
  return motion;
}

// Fills the pause after the stroke in one of three ways: with the frames of idleMotion when given,
// otherwise with the held posture plus noise on the named joints, or with the bare posture when no
// joints are named. scale and frequency matter only for the noise.
AvMotion* buildPoststrokeHoldMotion(const SkMotion& source, float hold,
                                    const std::vector<std::string>& joints, float scale,
                                    float frequency, const SkMotion* idleMotion) {
  const char* builder = "SkMotion::buildPoststrokeHoldMotion";
  int held = 0, extra = 0;
  if (!holdFrames(source, hold, builder, gmSynchPoints::STROKE_STOP, held, extra))
    return copyMotion(source);
  const int count = source.frames();
  const float duration = source.duration();
  // Idle frames are copied whole, so their size must match, and an idle motion without frames
  // would make the modulo below divide by zero.
  if (idleMotion &&
      (idleMotion->frames() == 0 || idleMotion->posture_size() != source.posture_size())) {
    LOG("%s ERR: idle motion %s has no frames or another channel layout than motion %s, hold "
        "not added.",
        builder, idleMotion->getName().c_str(), source.getName().c_str());
    return copyMotion(source);
  }

  AvMotion* motion = new AvMotion;
  setShiftedSyncPoints(source, gmSynchPoints::RELAX, hold, motion->synch_points());
  motion->init(source.channels());
  for (int j = 0; j < count + extra; j++) {
    motion->insert_frame(j, duration * float(j) / float(count - 1));
    // With 10 frames, held = 6, extra = 4 and an idle motion of 3 frames, frames 0 to 5 come from
    // the source, frames 6 to 10 show idle frames 0, 1, 2, 0, 1, and frames 11 to 13 show source
    // frames 7 to 9.
    if (j < held)
      copyPosture(source, j, *motion, j);
    else if (j > held + extra)
      copyPosture(source, j - extra, *motion, j);
    else if (idleMotion)
      copyPosture(*idleMotion, (j - held) % idleMotion->frames(), *motion, j);
    else
      copyPosture(source, held, *motion, j);
  }

  // With no frame before the hold there is no position to take over from frame held - 1, so the
  // motion is returned with its pause but without the steps below.
  if (held == 0) {
    LOG("SkMotion::buildPoststrokeHoldMotion ERR: please check if the stroke end time is set "
        "correctly!");
    return motion;
  }
  if (idleMotion) {
    // The idle motion plays in place: its base position is that of the frame before the hold.
    const int baseX = motion->channels().linear_search("base", SkChannel::XPos);
    const int position = baseX < 0 ? -1 : motion->channels().float_position(baseX);
    // Three floats are copied from the X channel on, so the Y and Z positions must follow it
    // directly; the test keeps the copy inside the frame.
    if (position >= 0 && position + 2 < motion->posture_size()) {
      const float* before = motion->posture(held - 1);
      for (int k = held; k <= held + extra; k++)
        std::memcpy(motion->posture(k) + position, before + position, 3 * sizeof(float));
    }
    // The seams where the idle motion begins and ends are smoothed after the base positions are
    // set, because smoothing reads the finished frames.
    smoothAtFrame(held, *motion, 5);
    smoothAtFrame(held + extra, *motion, 5);
  } else if (!joints.empty()) {
    addJointNoise(held, *motion, joints, held + extra, scale, frequency);
  }
  return motion;
}

// Smooths the given frame and its two neighbours, leaving out those beyond the ends of the motion,
// with a mask that peaks in the middle.
bool smoothAtFrame(int frame, SkMotion& motion, int maskSize) {
  if (maskSize <= 0 || maskSize % 2 == 0) {
    LOG("SkMotion::smoothAtFrame Warning: mask size has to be odd number.");
    return false;
  }
  std::vector<int> frames;
  for (int f = frame - 1; f <= frame + 1; f++)
    if (f >= 0 && f < motion.frames()) frames.push_back(f);
  const int h = maskSize / 2;
  // The triangle of weights adds up to (h + 1) squared, so dividing by it makes them sum to 1: a
  // mask size of 5 gives h = 2 and the weights 1/9, 2/9, 3/9, 2/9, 1/9.
  const float norm = float((h + 1) * (h + 1));
  std::vector<float> mask;
  for (int k = -h; k <= h; k++) mask.push_back(float(h + 1 - std::abs(k)) / norm);
  return smoothByMask(motion, frames, mask);
}

// Replaces each listed frame by a weighted mix of the frames around it. The weights are used as
// given, so they should sum to 1, or plain values such as positions change in size. Frames outside
// the motion are logged and skipped without making the call fail, and a frame listed twice gets
// the same result twice.
bool smoothByMask(SkMotion& motion, const std::vector<int>& frames,
                  const std::vector<float>& mask) {
  const int size = int(mask.size());
  if (size == 0 || size % 2 == 0) {
    LOG("SkMotion::smoothByMask Warning: mask size has to be odd number or non-zero.");
    return false;
  }
  const int h = size / 2;
  const int count = motion.frames();
  const SkChannelArray& layout = motion.channels();
  const size_t floats = size_t(motion.posture_size());

  std::vector<int> targets;
  for (int f : frames) {
    if (f >= 0 && f < count)
      targets.push_back(f);
    else
      LOG("SkMotion::smoothByMask Warning: frame %d lies outside the %d frames of motion %s, "
          "not smoothed.",
          f, count, motion.getName().c_str());
  }

  // All sums are taken from the frames as they were before the call.
  std::vector<std::vector<float>> sums(targets.size(), std::vector<float>(floats, 0.0f));
  for (size_t t = 0; t < targets.size(); t++) {
    float* sum = sums[t].data();
    const int f = targets[t];
    for (int d = f - h; d <= f + h; d++) {
      const float w = mask[size_t(d - f + h)];
      // Beyond either end the outermost frame is repeated: for frame 0 and a mask of 5 the samples
      // are frames 0, 0, 0, 1 and 2.
      const float* sample = motion.posture(d < 0 ? 0 : (d >= count ? count - 1 : d));
      int position = 0;
      for (int c = 0; c < layout.size(); c++) {
        const SkChannel::Type type = layout.type(c);
        const bool base = layout.name(c) == "base";
        if (type == SkChannel::Quat) {
          float* q = sum + position;
          // The sums start as zeros, which is no rotation, so the first sample turns them into the
          // identity (floats are stored w first). Later products of unit quaternions are never all
          // zero.
          if (q[0] == 0.0f && q[1] == 0.0f && q[2] == 0.0f && q[3] == 0.0f) q[0] = 1.0f;
          const GmQuat p(sample + position);
          GmQuat r;
          if (base) {
            r = p;
          } else {
            GmQuat identity;
            // Rotations are mixed by multiplying partial turns. If all five samples are the same
            // 90 degree turn, the weights in ninths contribute 10, 20, 30, 20 and 10 degrees,
            // which make 90 again.
            r = slerp(identity, p, w) * GmQuat(q);
          }
          q[0] = r.w;
          q[1] = r.x;
          q[2] = r.y;
          q[3] = r.z;
        } else {
          for (int k = 0; k < SkChannel::size(type); k++)
            sum[position + k] = base ? sample[position + k] : sum[position + k] + w * sample[position + k];
        }
        position += SkChannel::size(type);
      }
    }
  }
  for (size_t t = 0; t < targets.size(); t++)
    if (floats > 0) std::memcpy(motion.posture(targets[t]), sums[t].data(), floats * sizeof(float));
  return true;
}

// Adds smooth random offsets to the rotations of the named joints from startFrame to endFrame,
// both included; -1 stands for the first or the last frame. Only a bad range, which includes a
// motion without frames, returns false: a joint with no quaternion channel in the motion is passed
// over.
bool addJointNoise(int startFrame, SkMotion& motion, const std::vector<std::string>& joints,
                   int endFrame, float scale, float frequency) {
  const int count = motion.frames();
  const int start = startFrame == -1 ? 0 : startFrame;
  const int end = endFrame == -1 ? count - 1 : endFrame;
  if (start < 0 || end >= count || start > end) {
    LOG("SkMotion::addJointNoise ERR: frames %d to %d lie outside the %d frames of motion %s, "
        "no noise added.",
        startFrame, endFrame, count, motion.getName().c_str());
    return false;
  }
  const int span = end - start + 1;
  // A negative frequency spreads the range over one unit of noise input: for 20 frames the step is
  // 0.05 and the last sample lies at 0.95.
  if (frequency < 0.0f) frequency = 1.0f / float(span);

  PerlinNoise noise;
  // Each joint has three series, for x, y and z, found by its place in joints. A joint that is
  // passed over keeps its three, so the others' indices do not shift.
  std::vector<std::vector<float>> series(joints.size() * 3, std::vector<float>(size_t(span)));
  for (std::vector<float>& component : series) {
    noise.init();
    for (int p = 0; p < span; p++) component[size_t(p)] = noise.noise1(float(p) * frequency) * scale;
  }

  const SkChannelArray& layout = motion.channels();
  for (size_t j = 0; j < joints.size(); j++) {
    const int channel = layout.linear_search(joints[j], SkChannel::Quat);
    if (channel < 0) continue;
    const int position = layout.float_position(channel);
    for (int k = start; k <= end; k++) {
      float* q = motion.posture(k) + position;
      // The series begin at the first noisy frame, hence k - start. The w component gets no offset
      // of its own and changes only through the normalisation.
      GmQuat r(q[0], q[1] + series[3 * j][size_t(k - start)],
               q[2] + series[3 * j + 1][size_t(k - start)],
               q[3] + series[3 * j + 2][size_t(k - start)]);
      // Offsets added to the components alone would leave a non-unit quaternion behind.
      r.normalize();
      q[0] = r.w;
      q[1] = r.x;
      q[2] = r.y;
      q[3] = r.z;
    }
  }
  return true;
}
