#include "synthesis/pa_world_offset_tracker.h"

#include <algorithm>

#include "gm/gm_vec.h"
#include "skeleton/av_retarget.h"
#include "skeleton/sk_motion.h"
#include "synthesis/pa_blend.h"
#include "synthesis/pa_blend_data.h"

namespace {

GmQuat rotationOf(const GmMat& m) { return GmQuat(m); }

}  // namespace

PAWorldOffsetTracker::PAWorldOffsetTracker(PABlendData* data) : PAMotionChannels(data) {
  const PABlend* state = data->state();
  _previous.assign(state ? size_t(state->getNumMotions()) : 0, GmMat());
  _steps.assign(_previous.size(), GmMat());
}

void PAWorldOffsetTracker::bindChannels(MeControllerContext* context) {
  buildMaps(context, &blendData()->baseJointName());
}

GmMat PAWorldOffsetTracker::blendTransforms(const GmMat& a, const GmMat& b, double w) {
  GmQuat from = rotationOf(a);
  const GmQuat to = rotationOf(b);
  GmMat r;
  slerp(from, to, float(1.0 - w)).get_mat(r);
  const float fw = float(w);
  for (int k = 12; k < 15; ++k) r[k] = fw * a[k] + (1.0f - fw) * b[k];
  return r;
}

void PAWorldOffsetTracker::collectBaseTransforms(const std::vector<double>& motionTimes,
                                                 const GmBuffer<float>& before,
                                                 std::vector<GmMat>& out) {
  out.clear();
  PABlendData& data = *blendData();
  const PABlend* state = data.state();
  if (!bound() || !fits(before.size())) return;
  const int motionCount = state ? state->getNumMotions() : 0;
  if (motionCount == 0) {
    if (data.isIdle()) out.push_back(projectBaseTransform(readBaseTransform(before.data())));
    return;
  }
  if (size_t(motionCount) != motionTimes.size() || channelMaps().size() != motionTimes.size())
    return;
  for (int m = 0; m < motionCount; ++m) {
    // Only the base joint is mapped and read back, so only its floats are taken from the
    // buffer: a motion without some base channel reads the incoming value there.
    copyBaseFloats(before);
    applyMotionAt(channelMaps()[size_t(m)], _scratch.data(), motionTimes[size_t(m)],
                  state->getMotions()[size_t(m)]);
    out.push_back(projectBaseTransform(readBaseTransform(_scratch.data())));
  }
}

void PAWorldOffsetTracker::copyBaseFloats(const GmBuffer<float>& from) {
  if (_scratch.size() != from.size()) _scratch.size(from.size());
  for (int which = 0; which < 4; ++which) {
    const int first = baseBufferIndex(which);
    const int floats = which == 3 ? 4 : 1;
    if (first >= 0 && first + floats <= from.size())
      for (int k = first; k < first + floats; ++k) _scratch[k] = from[k];
  }
}

void PAWorldOffsetTracker::update(const std::vector<double>& motionTimes,
                                  const GmBuffer<float>& before,
                                  const std::vector<double>& timeDeltas) {
  collectBaseTransforms(motionTimes, before, _current);
  // Nothing measured (motion times that do not match the motions, an unbound tracker): the
  // previous delta stays, rather than reading transforms that are not there.
  if (_current.empty()) return;
  PABlendData& data = *blendData();
  if (_firstFrame) {
    _start = _current.front();
    _firstFrame = false;
    _previous = _current;
    return;
  }

  const std::vector<double>& weights = data.weights();
  const size_t usable = std::min({weights.size(), _current.size(), _previous.size()});
  int first = -1;
  int activeCount = 0;
  for (size_t m = 0; m < usable; ++m) {
    if (weights[m] == 0.0) continue;
    if (first < 0) first = int(m);
    ++activeCount;
  }
  if (activeCount == 0 && !data.isIdle()) return;

  auto moved = [&](size_t m) { return m < timeDeltas.size() && timeDeltas[m] > 0.0; };
  if (_steps.size() != _current.size()) _steps.assign(_current.size(), GmMat());
  AvRetarget* retarget = data.retarget();
  for (size_t m = 0; m < usable; ++m) {
    if (!moved(m)) continue;
    _steps[m] = _current[m] * _previous[m].rigidInverse();
    // Retargeted once, as measured: a step kept over a wrap must not be scaled again.
    if (retarget)
      for (int k = 12; k < 15; ++k)
        _steps[m][k] = retarget->applyRetargetJointTranslation(data.baseJointName(), _steps[m][k]);
  }

  if (activeCount == 0) {
    _start = _current.front();
  } else if (activeCount == 1) {
    // A wrapping or resting motion has no forward step: the previous frame's motion goes on,
    // so a loop's return to its start is no jump back.
    if (moved(size_t(first))) _delta = _steps[size_t(first)];
  } else {
    double before = 0.0;
    bool started = false;
    for (size_t m = 0; m < usable; ++m) {
      if (weights[m] == 0.0) continue;
      // A motion whose clock wrapped this frame goes on at its last step, as a single motion
      // does: no step at all would lose a frame of travel and turn at every loop of the blend,
      // and the character would fall behind and curve away.
      const GmMat& step = _steps[m];
      if (!started) {
        _delta = step;
        before = weights[m];
        started = true;
        continue;
      }
      const double total = before + weights[m];
      const double f = total != 0.0 ? before / total : 1.0;
      _delta = blendTransforms(_delta, step, f);
      before = total;
    }
  }

  _previous = _current;
}
