/*
 * Places a behaviour's seven standard sync points in scene time, from its local timing and the
 * times already set. With none set, local zero falls on now; with one, the whole line is shifted
 * onto it; with more, the phases are scaled between the set points. Times to be honoured must be
 * in place before schedule runs, and NaN marks a free one. buildSchedulerForController derives the
 * local line from a controller.
 */
#include "bml/behavior_scheduler.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "bml/behavior_sync_points.h"
#include "controllers/me_controller.h"
#include "skeleton/sk_motion.h"
#include "synthesis/me_ct_motion.h"

namespace BML {

namespace {

constexpr double kOpenEnd = 1e7;

double orUndefined(double t) { return t < 0.0 ? -1.0 : t; }

}  // namespace

BehaviorSchedulerConstantSpeed::BehaviorSchedulerConstantSpeed(double start, double ready,
                                                               double strokeStart,
                                                               double stroke, double strokeEnd,
                                                               double relax, double end)
    : local{start, ready, strokeStart, stroke, strokeEnd, relax, end} {}

void BehaviorSchedulerConstantSpeed::schedule(BehaviorSyncPoints& syncPoints, double now) {
  constexpr int N = kStandardSyncPointCount;
  double T[N];
  double L[N];
  bool set[N];
  for (int i = 0; i < N; ++i) {
    T[i] = syncPoints.standardTime(i);
    L[i] = local[i];
    set[i] = !std::isnan(T[i]);
  }

  // Undefined local points sit at the preceding defined one; a constraint on a point the
  // behaviour's timing does not define cannot be honoured and is recomputed instead.
  double running = 0.0;
  // Also keeps the local times from falling: 0, -1, 0.5, 0.4, 1, 1, 2 becomes 0, 0, 0.5, 0.5, 1,
  // 1, 2, and a time set on the second point is dropped.
  for (int i = 0; i < N; ++i) {
    const bool defined = L[i] >= 0.0;
    if (!defined) {
      set[i] = false;
      L[i] = running;
    } else if (running <= L[i]) {
      running = L[i];
    } else {
      L[i] = running;
    }
  }

  int setCount = 0;
  int onlySet = -1;
  for (int i = 0; i < N; ++i)
    if (set[i]) {
      ++setCount;
      onlySet = i;
    }

  if (setCount == 0) {
    for (int i = 0; i < N; ++i) T[i] = now + L[i];
  } else if (setCount == 1) {
    const int j = onlySet;
    // With now 10 and a stroke at local 1 set to 12, shift is 1, so a start at local 0 lands at
    // 11.
    const double shift = T[j] - (L[j] + now);
    for (int i = 0; i < N; ++i)
      if (i != j) T[i] = L[i] + now + shift;
  } else {
    struct Segment {
      int a, b;
      double factor;
    };
    Segment segments[N];
    int segmentCount = 0;
    int previous = -1;
    for (int i = 0; i < N; ++i) {
      if (!set[i]) continue;
      if (previous >= 0) {
        double f;
        // Equal local times would divide by zero. With uniformSpeed the 1.0 also carries on into
        // the tail when this is the last segment.
        if (L[i] == L[previous])
          f = uniformSpeed ? 1.0 : 0.0;
        else
          f = (T[i] - T[previous]) / (L[i] - L[previous]);
        segments[segmentCount++] = {previous, i, f};
      }
      previous = i;
    }

    // s[i] scales the phase from point i to i + 1. Because p starts at 0, the first segment also
    // fills the phases before the first set point.
    double s[N - 1];
    int p = 0;
    for (int k = 0; k < segmentCount; ++k) {
      const Segment& seg = segments[k];
      if (uniformSpeed) {
        for (int phase = p; phase <= seg.b - 1; ++phase) s[phase] = seg.factor;
      } else {
        for (int phase = p; phase <= seg.b - 2; ++phase) s[phase] = 1.0;
        s[seg.b - 1] = seg.factor;
      }
      p = seg.b;
    }
    const double tailFactor = uniformSpeed ? segments[segmentCount - 1].factor : 1.0;
    for (int phase = p; phase < N - 1; ++phase) s[phase] = tailFactor;

    int q = 0;
    for (int k = 0; k < segmentCount; ++k) {
      const Segment& seg = segments[k];
      // Works backwards from the segment's later point and skips seg.a, whose time is set. The
      // first segment runs on down to point 0, which places the points before the first set one.
      // With local times 0 to 6, start set to 10 and end to 22, the factor is 2 and relax falls at
      // 22 - 1 * 2 = 20.
      for (int i = seg.b - 1; i >= std::max(q - 1, 0); --i) {
        if (i == seg.a) continue;
        T[i] = T[i + 1] - (L[i + 1] - L[i]) * s[i];
      }
      q = seg.b + 1;
    }
    const int last = segments[segmentCount - 1].b;
    for (int i = last + 1; i < N; ++i) T[i] = T[i - 1] + (L[i] - L[i - 1]) * s[i - 1];
  }

  // Set times come back unchanged, except on points without a local time, which get the computed
  // one. Entries without a sync point are passed over.
  for (int i = 0; i < N; ++i)
    if (SyncPointPtr sync = syncPoints.standard(i)) sync->time = T[i];
}

std::shared_ptr<BehaviorSchedulerConstantSpeed> buildSchedulerForController(
    MeController* controller) {
  // A line of no length: with no times set, all seven points fall on now.
  if (!controller)
    return std::make_shared<BehaviorSchedulerConstantSpeed>(0, 0, 0, 0, 0, 0, 0);
  const double duration = controller->controller_duration();
  const bool open = duration < 0.0;
  double t[7];
  t[0] = 0.0;
  if (auto* motionController = dynamic_cast<MeCtMotion*>(controller)) {
    SkMotion* motion = motionController->motion();
    // Marker times are divided by the scale to give playback seconds: a marker at 1.2 with scale 2
    // is reached at 0.6.
    const double scale = motionController->time_scale();
    const auto motionTime = [&](int index) {
      if (!motion) return -1.0;
      const double time = motion->synch_points().get_time(index);
      return time < 0.0 ? -1.0 : time / scale;
    };
    t[1] = motionTime(gmSynchPoints::READY);
    t[2] = motionTime(gmSynchPoints::STROKE_START);
    t[3] = motionTime(gmSynchPoints::STROKE);
    t[4] = motionTime(gmSynchPoints::STROKE_STOP);
    if (open) {
      t[5] = t[6] = kOpenEnd;
    } else {
      t[5] = motionTime(gmSynchPoints::RELAX);
      t[6] = motionTime(gmSynchPoints::STOP);
    }
  } else {
    t[1] = orUndefined(controller->in_time());
    t[2] = t[3] = t[4] = orUndefined(controller->stroke_time());
    if (open) {
      t[5] = t[6] = kOpenEnd;
    } else {
      t[6] = duration;
      // A duration of 3 with an out time of 0.5 puts relax at 2.5; an out time longer than the
      // duration leaves relax undefined.
      t[5] = orUndefined(duration - controller->out_time());
    }
  }
  return std::make_shared<BehaviorSchedulerConstantSpeed>(t[0], t[1], t[2], t[3], t[4], t[5],
                                                          t[6]);
}

}  // namespace BML
