#include "synthesis/motion_parameter_calculator.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "gm/gm_euler.h"
#include "gm/gm_mat.h"
#include "gm/gm_vec.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_motion.h"
#include "skeleton/sk_skeleton.h"

namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;
// Not pi/2: the turn to the side is this single-precision constant.
constexpr float kQuarterTurn = 1.57f;

double headingOf(const GmMat& m) {
  float rx = 0.0f, ry = 0.0f, rz = 0.0f;
  gm_euler_angles(132, m, rx, ry, rz);
  return double(ry);
}

// A frame number from a quotient: truncated toward zero, and kept inside the int range (a
// range far outside the motion only clamps to its ends when applied).
int frameOf(double quotient) {
  if (!(quotient == quotient)) return 0;
  if (quotient >= double(INT_MAX)) return INT_MAX;
  if (quotient <= double(INT_MIN)) return INT_MIN;
  return int(quotient);
}

}  // namespace

MotionParameterCalculator::MotionParameterCalculator(SkMotion* motion,
                                                     const std::string& baseJointName,
                                                     SkSkeleton* skeleton)
    : _endFrame(motion ? motion->frames() : 0), _motion(motion) {
  if (skeleton) {
    _skeleton = new SkSkeleton(skeleton);
    _skeleton->ref();
  }
  if (!_motion) return;
  _motion->disconnect();
  if (_skeleton) _motion->channels().connect(_skeleton);
  std::string name = baseJointName;
  if (name.empty() && _motion->channels().size() > 0) name = _motion->channels().name(0);
  if (_skeleton && !name.empty()) _baseJoint = _skeleton->search_joint(name);
}

MotionParameterCalculator::~MotionParameterCalculator() {
  if (_motion) _motion->disconnect();
  if (_skeleton) _skeleton->unref();
}

void MotionParameterCalculator::setFrameId(double startTime, double endTime) {
  const int n = _motion ? _motion->frames() : 0;
  const double duration = _motion ? double(_motion->duration()) : 0.0;
  if (n < 2 || !(duration > 0.0)) return;
  const double interval = duration / double(n - 1);
  _startFrame = frameOf(startTime / interval);
  _endFrame = frameOf(endTime / interval);
}

void MotionParameterCalculator::applyFrame(int frame) {
  _motion->apply_frame(frame);
  _skeleton->update_global_matrices();
}

double MotionParameterCalculator::heading() const { return headingOf(_baseJoint->gmat()); }

double MotionParameterCalculator::getParameter(int kind) {
  if (kind < Speed1 || kind > AvgRootY) return -1.0;
  const int n = _motion ? _motion->frames() : 0;
  const float duration = _motion ? _motion->duration() : 0.0f;
  if (!_baseJoint || n < 2 || !(duration > 0.0f)) return kNoMeasurement;
  const int start = _startFrame;
  const int end = _endFrame;
  auto position = [&]() { return _baseJoint->gmat().get_translation(); };
  // The sums run over the pairs from the start frame up to the end frame, the same frames the
  // straight measures read, so one pair gives both alike. Frames are clamped to the motion when
  // applied, so a pair outside it is one frame twice and adds nothing: only the pairs inside
  // are needed.
  const long long firstPair = std::max<long long>(start, 0);
  const long long lastPair = std::min<long long>((long long)end - 1, n - 2);

  switch (kind) {
    case Speed1: {
      applyFrame(start);
      const GmVec from = position();
      applyFrame(end);
      const GmVec d = position() - from;
      return double(std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) / duration);
    }
    case Speed2: {
      float sum = 0.0f;
      for (long long i = firstPair; i <= lastPair; ++i) {
        applyFrame(int(i));
        const GmVec from = position();
        applyFrame(int(i + 1));
        const GmVec d = position() - from;
        sum += std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
      }
      return double(sum / duration);
    }
    case Angular1: {
      applyFrame(start);
      const double from = heading();
      applyFrame(end);
      return (heading() - from) / double(duration) * kDegreesPerRadian;
    }
    case Angular2: {
      float sum = 0.0f;
      for (long long i = firstPair; i <= lastPair; ++i) {
        applyFrame(int(i));
        const float y0 = float(heading());
        applyFrame(int(i + 1));
        float y1 = float(heading());
        // A heading that crossed the half turn between the frames is taken the short way.
        if (y0 * y1 < 0.0f && std::fabs(y1) > 1.0f) y1 = -y1;
        sum += y1 - y0;
      }
      return double(sum) / double(duration) * kDegreesPerRadian;
    }
    case TransitionX:
    case TransitionY: {
      applyFrame(start);
      const GmVec from = position();
      const double startHeading = heading();
      const double zeroHeading = headingOf(_baseJoint->gmatZero());
      applyFrame(end);
      const GmVec d = position() - from;
      float theta = float(startHeading - zeroHeading);
      if (kind == TransitionX) theta = float(double(theta) - double(kQuarterTurn));
      return double(std::sin(theta) * d.x + 0.0f * d.y + std::cos(theta) * d.z);
    }
    case TransitionZ: {
      applyFrame(start);
      const float from = position().z;
      applyFrame(end);
      return double(position().z - from);
    }
    case AvgRootY: {
      const long long m = (long long)end - start;
      if (m <= 0) return 0.0;
      // Frames before the first and after the last are those frames again.
      const long long last = (long long)start + m - 1;
      double sum = 0.0;
      const long long before = std::min<long long>(last, -1) - start + 1;
      if (before > 0) {
        applyFrame(0);
        sum += double(before) * double(position().y);
      }
      for (long long f = std::max<long long>(start, 0); f <= std::min<long long>(last, n - 1); ++f) {
        applyFrame(int(f));
        sum += double(position().y);
      }
      const long long after = last - std::max<long long>(start, n) + 1;
      if (after > 0) {
        applyFrame(n - 1);
        sum += double(after) * double(position().y);
      }
      return sum / double(m);
    }
    default:
      return -1.0;
  }
}
