#include "skeleton/sk_motion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "gm/gm.h"
#include "gm/gm_quat.h"
#include "skeleton/av_motion_event.h"
#include "skeleton/av_retarget_interface.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_joint_euler.h"
#include "skeleton/sk_joint_quat.h"
#include "skeleton/sk_skeleton.h"

namespace {

// Channels (j XPos) (j Quat) (j XRot); frame i at time i holds x = 10 i, a rotation of 0.2 i about
// y and an Euler angle that crosses +-180 degrees.
class SkMotionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SkChannelArray channels;
    channels.add("j", SkChannel::XPos);
    channels.add("j", SkChannel::Quat);
    channels.add("j", SkChannel::XRot);
    motion.init(channels);
    for (int i = 0; i < 3; i++) add_frame(float(i), 10.0f * i, 0.2f * i, gm_torad(170.0f + 20.0f * i));
  }

  void add_frame(float time, float x, float angle, float euler) {
    const int f = motion.frames();
    ASSERT_TRUE(motion.insert_frame(f, time));
    float* p = motion.posture(f);
    const GmQuat q(GmVec(0, 1, 0), angle);
    p[0] = x;
    p[1] = q.w;
    p[2] = q.x;
    p[3] = q.y;
    p[4] = q.z;
    p[5] = euler;
  }

  // Samples into a buffer that starts at -1 everywhere, so untouched values show.
  std::vector<float> sample(float t, SkMotion::InterpType type = SkMotion::Linear) {
    std::vector<float> b(6, -1.0f);
    motion.apply(t, b.data(), nullptr, type);
    return b;
  }

  SkMotion motion;
};

class FakeRetarget : public AvRetargetInterface {
 public:
  GmQuat applyRetargetJointRotation(const std::string&, const GmQuat& q) override { return GmQuat(-q.w, q.x, q.y, q.z); }
  float applyRetargetJointTranslation(const std::string&, float v) override { return v * 2; }
};

}  // namespace

TEST_F(SkMotionTest, SamplesAtKeysBetweenThemAndOutside) {
  EXPECT_EQ(motion.posture_size(), 6);
  EXPECT_FLOAT_EQ(motion.duration(), 2);
  struct Row {
    float t;
    float x;
    int last_frame;
  };
  const Row rows[] = {{0, 0, 0}, {0.5f, 5, 0}, {1, 10, 1}, {1.75f, 17.5f, 1}, {2, 20, 1}, {7, 20, 1}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.t);
    const std::vector<float> b = sample(r.t);
    EXPECT_FLOAT_EQ(b[0], r.x);
    EXPECT_EQ(motion.last_frame(), r.last_frame);
  }
  const std::vector<float> half = sample(0.5f);
  const GmQuat q(GmVec(0, 1, 0), 0.1f);
  EXPECT_NEAR(half[1], q.w, 1e-5);
  EXPECT_NEAR(half[3], q.y, 1e-5);
  // 170 -> 190 degrees goes through 180, not back through 0.
  EXPECT_NEAR(half[5], gm_torad(180.0f), 1e-5);
}

TEST_F(SkMotionTest, WritesNothingBeforeTheStart) {
  motion.move_keytimes(1);
  EXPECT_FLOAT_EQ(motion.keytime(0), 1);
  EXPECT_EQ(sample(0)[0], -1);
  EXPECT_EQ(sample(0.5f)[0], -1);
  EXPECT_EQ(sample(1)[0], -1);
  EXPECT_NEAR(sample(1.25f)[0], 2.5f, 1e-4);
  EXPECT_FLOAT_EQ(sample(3)[0], 20);
  EXPECT_EQ(sample(std::nanf(""))[0], -1);
  EXPECT_EQ(sample(std::nanf(""), SkMotion::Ease)[0], -1);
  EXPECT_FLOAT_EQ(sample(INFINITY)[0], 20);
  EXPECT_FLOAT_EQ(sample(INFINITY, SkMotion::Ease)[0], 20);
}

TEST_F(SkMotionTest, EaseMapsTimeAndClampsPastTheEnd) {
  EXPECT_NEAR(sample(1, SkMotion::Ease)[0], 10, 1e-4);
  EXPECT_NEAR(sample(0.5f, SkMotion::Ease)[0], 10 * 5.0f / 16.0f, 1e-4);  // t = 5/16
  // Past the end the last pose holds; it must not fold back to the start.
  EXPECT_FLOAT_EQ(sample(3, SkMotion::Ease)[0], 20);
  EXPECT_FLOAT_EQ(sample(100, SkMotion::Ease)[0], 20);
}

// Key times no reader gives any more, as a motion built in memory may hold them: sampling stays
// within the frames whatever the time becomes.
TEST_F(SkMotionTest, SamplingNeverReadsOutsideTheFrames) {
  motion.keytime(2, INFINITY);
  // Eased over an infinite span the time is NaN: the first frame holds.
  for (float t : {0.5f, 1.0f, 3.0f, 1e38f}) {
    SCOPED_TRACE(t);
    const std::vector<float> eased = sample(t, SkMotion::Ease);
    EXPECT_FLOAT_EQ(eased[0], 0.0f);
    for (float v : eased) EXPECT_TRUE(std::isfinite(v));
    const std::vector<float> linear = sample(t);
    for (float v : linear) EXPECT_TRUE(std::isfinite(v));
  }
}

// Played from its start, a motion whose keys do not begin at 0 gives at t the values its keys
// give at the first key time plus t, and the first frame at exactly 0.
TEST_F(SkMotionTest, ApplyFromStartCountsFromTheFirstKey) {
  motion.move_keytimes(3);
  const auto fromStart = [this](float t) {
    std::vector<float> b(6, -1.0f);
    motion.apply_from_start(t, b.data(), nullptr);
    return b;
  };
  EXPECT_FLOAT_EQ(fromStart(0)[0], 0);
  EXPECT_NEAR(fromStart(0.5f)[0], 5, 1e-4);
  EXPECT_FLOAT_EQ(fromStart(2)[0], 20);
  EXPECT_EQ(fromStart(-0.5f)[0], -1);
  EXPECT_EQ(sample(0.5f)[0], -1);
  EXPECT_FLOAT_EQ(motion.keytime(0), 3);
}

TEST_F(SkMotionTest, FrameCacheServesForwardAndBackwardSampling) {
  int cache = 0;
  std::vector<float> b(6);
  motion.apply(1.5f, b.data(), nullptr, SkMotion::Linear, &cache);
  EXPECT_EQ(cache, 1);
  // A time before the cached frame restarts the search.
  motion.apply(0.25f, b.data(), nullptr, SkMotion::Linear, &cache);
  EXPECT_EQ(cache, 0);
  EXPECT_FLOAT_EQ(b[0], 2.5f);
  // Another player's cache is independent of the motion's own.
  int other = 1;
  motion.apply(1.25f, b.data(), nullptr, SkMotion::Linear, &other);
  EXPECT_EQ(other, 1);
  EXPECT_FLOAT_EQ(b[0], 12.5f);
  // A stale cache beyond the frames is ignored.
  int stale = 99;
  motion.apply(0.5f, b.data(), nullptr, SkMotion::Linear, &stale);
  EXPECT_EQ(stale, 0);
  EXPECT_FLOAT_EQ(b[0], 5);
}

TEST_F(SkMotionTest, ManyFramesSearchMatchesLinearScan) {
  SkChannelArray channels;
  channels.add("j", SkChannel::XPos);
  SkMotion m;
  m.init(channels);
  for (int i = 0; i < 37; i++) {
    m.insert_frame(i, 0.1f * i);
    m.posture(i)[0] = float(i);
  }
  for (float t = 0.01f; t < 3.55f; t += 0.173f) {
    float v = -1;
    int cache = 0;
    m.apply(t, &v, nullptr, SkMotion::Linear, &cache);
    const int f = int(std::floor(t / 0.1f + 1e-4f));
    EXPECT_NEAR(v, t / 0.1f, 1e-3) << t;
    EXPECT_NEAR(cache, f, 1) << t;
  }
}

TEST_F(SkMotionTest, IndexMapAndAdditiveSampling) {
  GmBuffer<int> map(3);
  map[0] = 7;   // x goes to the end of a larger buffer
  map[1] = 0;   // the quaternion to the front
  map[2] = -1;  // the Euler angle is not in the buffer
  std::vector<float> b(8, -1.0f);
  motion.apply(0.5f, b.data(), &map);
  EXPECT_FLOAT_EQ(b[7], 5);
  const GmQuat half(GmVec(0, 1, 0), 0.1f);
  EXPECT_NEAR(b[0], half.w, 1e-5);
  EXPECT_EQ(b[4], -1);
  EXPECT_EQ(b[5], -1);

  const GmQuat base(GmVec(1, 0, 0), 0.3f);
  std::vector<float> a = {2, base.w, base.x, base.y, base.z, 0};
  motion.apply(0.5f, a.data(), nullptr, SkMotion::Linear, nullptr, true);
  EXPECT_FLOAT_EQ(a[0], 2 + 5);
  const GmQuat sum = base * half;
  EXPECT_NEAR(a[1], sum.w, 1e-5);
  EXPECT_NEAR(a[2], sum.x, 1e-5);
  EXPECT_NEAR(a[4], sum.z, 1e-5);

  // A map shorter than the channel list skips the unmapped channels.
  GmBuffer<int> short_map(1);
  short_map[0] = 0;
  std::vector<float> s(6, -1.0f);
  motion.apply(0.5f, s.data(), &short_map);
  EXPECT_FLOAT_EQ(s[0], 5);
  EXPECT_EQ(s[1], -1);
}

// Sampling only reads the channel list: it keeps sharing its channels with a copy and does not
// count as a change of the list, on every path (plain, additive, retargeted, whole frames).
TEST_F(SkMotionTest, SamplingLeavesTheChannelListAsItIs) {
  const SkChannelArray copy(motion.channels());
  const unsigned long long version = motion.channels().links_version();
  FakeRetarget retarget;
  std::vector<float> b(6, 0.0f);
  motion.apply(0.5f, b.data(), nullptr);
  motion.apply(0.5f, b.data(), nullptr, SkMotion::Linear, nullptr, true);
  motion.apply(0.5f, b.data(), nullptr, SkMotion::Linear, nullptr, false, &retarget);
  motion.apply(0.5f, nullptr, nullptr);
  motion.apply_frame(1, nullptr, nullptr);
  const SkMotion& read = motion;
  EXPECT_EQ(read.channels().links_version(), version);
  EXPECT_EQ(&read.channels().get(0), &copy.get(0));
}

TEST_F(SkMotionTest, RetargetMapsRotationsAndTranslations) {
  FakeRetarget retarget;
  std::vector<float> b(6);
  motion.apply(0.5f, b.data(), nullptr, SkMotion::Linear, nullptr, false, &retarget);
  EXPECT_FLOAT_EQ(b[0], 10);
  EXPECT_LT(b[1], 0);
  // Past the end the last frame holds through the same retarget and additive path as at its key
  // time, so playback does not snap back to the source pose when the motion ends.
  std::vector<float> at_last_key(6);
  motion.apply(2, at_last_key.data(), nullptr, SkMotion::Linear, nullptr, false, &retarget);
  motion.apply(5, b.data(), nullptr, SkMotion::Linear, nullptr, false, &retarget);
  EXPECT_FLOAT_EQ(b[0], 40);
  for (int v = 0; v < 6; v++) EXPECT_FLOAT_EQ(b[v], at_last_key[v]) << v;
  std::vector<float> added = {1, 1, 0, 0, 0, 0};
  motion.apply(5, added.data(), nullptr, SkMotion::Linear, nullptr, true);
  EXPECT_FLOAT_EQ(added[0], 1 + 20);
}

TEST_F(SkMotionTest, SamplesIntoAConnectedSkeleton) {
  SkSkeleton sk;
  SkJoint* j = sk.add_joint(SkJoint::TypeQuat);
  j->name("j");
  j->pos()->limits(0, false);
  j->quat()->active(true);
  sk.resetSearchJoint();
  EXPECT_EQ(motion.channels().connect(&sk), 2);  // XRot does not fit a quaternion joint
  motion.apply(0.5f, nullptr, nullptr);
  EXPECT_FLOAT_EQ(j->pos()->value(0), 5);
  EXPECT_NEAR(j->quat()->value().y, GmQuat(GmVec(0, 1, 0), 0.1f).y, 1e-5);
  sk.update_global_matrices();
  EXPECT_NEAR(j->gmat()[12], 5, 1e-5);
  motion.apply_frame(10, nullptr, nullptr);
  EXPECT_FLOAT_EQ(j->pos()->value(0), 20);
  motion.disconnect();
  EXPECT_EQ(motion.channels().joint(0), nullptr);
}

TEST_F(SkMotionTest, ConnectedBufferAndFrames) {
  std::vector<float> b(6, -1.0f);
  motion.connect(b.data());
  motion.apply(1.5f);
  EXPECT_FLOAT_EQ(b[0], 15);
  motion.apply_frame(-3);
  EXPECT_FLOAT_EQ(b[0], 0);

  GmBuffer<int> map(3);
  map[0] = 0;
  map[1] = 1;
  map[2] = -1;
  std::vector<float> a = {1, 1, 0, 0, 0, -1};
  motion.apply_frame(1, a.data(), &map, true);
  EXPECT_FLOAT_EQ(a[0], 11);
  EXPECT_EQ(a[5], -1);
}

TEST_F(SkMotionTest, InsertFrameBounds) {
  EXPECT_FALSE(motion.insert_frame(motion.frames() + 1, 9));
  EXPECT_FALSE(motion.insert_frame(-1, 9));
  EXPECT_EQ(motion.frames(), 3);
  ASSERT_TRUE(motion.insert_frame(0, -1));
  EXPECT_FLOAT_EQ(motion.keytime(0), -1);
  EXPECT_FLOAT_EQ(motion.keytime(1), 0);
}

TEST(SkMotionBasicsTest, EmptyAndSingleFrameMotions) {
  SkMotion m;
  EXPECT_EQ(m.duration(), 0);
  float v = -1;
  m.apply(1, &v, nullptr);
  m.apply_frame(0, &v, nullptr);
  EXPECT_EQ(v, -1);
  for (int i = 0; i < 7; i++) EXPECT_EQ(m.synch_points().get_time(i), -1);

  SkChannelArray c;
  c.add("j", SkChannel::XPos);
  m.init(c);
  m.insert_frame(0, 0);
  m.posture(0)[0] = 4;
  EXPECT_EQ(m.duration(), 0);
  m.apply(0, &v, nullptr);
  EXPECT_FLOAT_EQ(v, 4);
  v = -1;
  m.apply(0, &v, nullptr, SkMotion::Ease);
  EXPECT_FLOAT_EQ(v, 4);
}

TEST(SkMotionBasicsTest, EventsAreKeptInTimeOrderAndOwned) {
  SkMotion m;
  const double times[] = {2, 1, 3};
  for (double t : times) {
    AvMotionEvent* e = new AvMotionEvent;
    e->setTime(t);
    e->setType("reach");
    m.addMotionEvent(e);
  }
  ASSERT_EQ(m.getMotionEvents().size(), 3u);
  EXPECT_EQ(m.getMotionEvents()[0]->getTime(), 1);
  EXPECT_EQ(m.getMotionEvents()[2]->getTime(), 3);
  EXPECT_TRUE(m.getMotionEvents()[0]->getEnabled());
  EXPECT_EQ(m.getMotionEvents()[0]->getType(), "reach");
}

// The frame found by search equals a plain scan whatever the frame hint holds (none, the last
// call's frame, one past the target, a stale one), on key times with repeats, at key times,
// between them and past the end.
TEST(SkMotionBasicsTest, FrameSearchMatchesAScanFromAnyHint) {
  SkChannelArray c;
  c.add("j", SkChannel::XPos);
  SkMotion m;
  m.init(c);
  const float keys[] = {0, 0.1f, 0.1f, 0.25f, 0.3f, 0.3f, 0.3f, 0.7f, 1, 1.05f, 1.5f, 1.5f, 2, 3, 3.25f, 4, 4.5f, 5, 7, 8, 8};
  const int n = int(sizeof(keys) / sizeof(keys[0]));
  for (int f = 0; f < n; f++) {
    m.insert_frame(f, keys[f]);
    m.posture(f)[0] = float(f);
  }
  std::vector<float> times;
  for (int f = 0; f < n; f++) times.insert(times.end(), {keys[f], keys[f] + 0.01f});
  times.insert(times.end(), {8.5f, 1e6f});
  int forward = 0;
  for (float t : times) {
    int scan = 0;
    while (scan + 1 < n && m.keytime(scan + 1) <= t) scan++;
    const bool past_end = scan == n - 1;
    const float expected = past_end ? float(n - 1) : scan + (t - keys[scan]) / (keys[scan + 1] - keys[scan]);
    for (int hint : {0, forward, scan + 1, n - 1, 99, -5}) {
      int cache = hint;
      float v = -1;
      m.apply(t, &v, nullptr, SkMotion::Linear, &cache);
      EXPECT_NEAR(v, expected, 1e-4) << "t " << t << " hint " << hint;
      if (!past_end) {
        EXPECT_EQ(cache, scan) << "t " << t << " hint " << hint;
      }
    }
    if (!past_end) forward = scan;
  }
}

// Quaternion channels are interpolated four at a time; each result is the one-channel slerp's
// within 1e-6, whatever the batch size, the channels between them and the pair: equal, close,
// far apart, in opposite hemispheres, exactly opposite, not unit, zero.
TEST(SkMotionBasicsTest, BatchedQuaternionsEqualTheOneChannelSlerp) {
  const GmQuat a(GmVec(0.3f, 1, -0.2f), 0.7f);
  const GmQuat pairs[][2] = {
      {a, a},
      {a, a * GmQuat(GmVec(0, 0, 1), 0.01f)},
      {a, a * GmQuat(GmVec(1, 0, 0), 2.5f)},
      {a, GmQuat(-a.w, -a.x, -a.y, -a.z) * GmQuat(GmVec(0, 1, 0), 0.4f)},
      {a, GmQuat(-a.w, -a.x, -a.y, -a.z)},
      {GmQuat(0.5f, 0.1f, 0, 0), GmQuat(2, 0, 1, 0)},
      {GmQuat(0, 0, 0, 0), GmQuat(0, 0, 0, 0)},
      {GmQuat(0, 0, 0, 1), GmQuat(0, 0, 1, 0)},
  };
  const int kinds = int(sizeof(pairs) / sizeof(pairs[0]));
  std::mt19937 rng(3);
  for (int quats = 1; quats <= 11; quats++) {
    SkChannelArray c;
    for (int q = 0; q < quats; q++) {
      c.add("q" + std::to_string(q), SkChannel::Quat);
      if (rng() % 3 == 0) c.add("q" + std::to_string(q), SkChannel::XPos);
    }
    SkMotion m;
    m.init(c);
    m.insert_frame(0, 0);
    m.insert_frame(1, 1);
    const std::vector<int> at = c.float_positions();
    for (int ch = 0; ch < c.size(); ch++) {
      const GmQuat* pair = pairs[rng() % unsigned(kinds)];
      for (int f = 0; f < 2; f++) {
        float* p = m.posture(f) + at[size_t(ch)];
        if (c.type(ch) == SkChannel::Quat) {
          const GmQuat& q = pair[f];
          p[0] = q.w;
          p[1] = q.x;
          p[2] = q.y;
          p[3] = q.z;
        } else {
          p[0] = float(f);
        }
      }
    }
    for (float u : {0.0f, 0.3f, 0.5f, 0.97f}) {
      std::vector<float> out(size_t(m.posture_size()), -1.0f);
      m.apply(u, out.data(), nullptr);
      for (int ch = 0; ch < c.size(); ch++) {
        const size_t k = size_t(at[size_t(ch)]);
        if (c.type(ch) != SkChannel::Quat) {
          EXPECT_FLOAT_EQ(out[k], u);
          continue;
        }
        float expected[4];
        SkChannel::interp_quat(m.posture(0) + k, m.posture(1) + k, u, expected);
        for (int v = 0; v < 4; v++)
          EXPECT_NEAR(out[k + size_t(v)], expected[v], 1e-6) << quats << " channels, " << ch << ", u " << u;
      }
    }
  }
}

// Mapped sampling gathers quaternions in groups: for any number of them, with position channels
// and skipped channels between them and destinations in another order, every mapped channel gets
// the one-channel slerp, the skipped channels' floats and the rest of the buffer stay untouched,
// and a channel mapped twice over one place leaves the later channel's value there.
TEST(SkMotionBasicsTest, MappedQuaternionGroupsWriteEachChannelInItsPlace) {
  std::mt19937 rng(11);
  for (int quats = 1; quats <= 19; quats++) {
    SkChannelArray c;
    for (int q = 0; q < quats; q++) {
      c.add("q" + std::to_string(q), SkChannel::Quat);
      if (rng() % 4 == 0) c.add("q" + std::to_string(q), SkChannel::YPos);
    }
    SkMotion m;
    m.init(c);
    m.insert_frame(0, 0);
    m.insert_frame(1, 1);
    for (int f = 0; f < 2; f++)
      for (int ch = 0, k = 0; ch < c.size(); k += SkChannel::size(c.type(ch)), ch++) {
        float* p = m.posture(f) + k;
        if (c.type(ch) != SkChannel::Quat) {
          p[0] = float(f + ch);
          continue;
        }
        // Every third rotation far from its next frame, so that groups mix both weightings.
        const GmQuat q(GmVec(0.2f, 1.0f, 0.1f * float(ch)), 0.1f * float(ch) + (ch % 3 == 0 ? 1.2f : 0.02f) * float(f));
        p[0] = q.w;
        p[1] = q.x;
        p[2] = q.y;
        p[3] = q.z;
      }
    // Destinations in reverse channel order behind a gap; every fifth channel skipped; the last
    // channel, when it is a rotation, also written over the first rotation's place.
    const std::vector<int> at = c.float_positions();
    const int floats = m.posture_size();
    const int gap = 5;
    GmBuffer<int> map(c.size());
    int firstQuat = -1;
    for (int ch = 0; ch < c.size(); ch++) {
      map[ch] = ch % 5 == 4 ? -1 : gap + floats - at[size_t(ch)] - SkChannel::size(c.type(ch));
      if (firstQuat < 0 && map[ch] >= 0 && c.type(ch) == SkChannel::Quat) firstQuat = ch;
    }
    const int last = c.size() - 1;
    const bool overwrite = c.type(last) == SkChannel::Quat && map[last] >= 0 && firstQuat >= 0 && firstQuat != last;
    if (overwrite) map[last] = map[firstQuat];
    for (float u : {0.0f, 0.4f, 0.9f}) {
      std::vector<float> out(size_t(gap + floats), -7.0f);
      m.apply(u, out.data(), &map);
      std::vector<float> expected(out.size(), -7.0f);
      for (int ch = 0; ch < c.size(); ch++) {
        if (map[ch] < 0) continue;
        const size_t k = size_t(at[size_t(ch)]);
        float* e = expected.data() + map[ch];
        if (c.type(ch) == SkChannel::Quat)
          SkChannel::interp_quat(m.posture(0) + k, m.posture(1) + k, u, e);
        else
          e[0] = (1.0f - u) * m.posture(0)[k] + u * m.posture(1)[k];
      }
      for (size_t i = 0; i < out.size(); i++)
        EXPECT_NEAR(out[i], expected[i], 1e-6) << quats << " rotations, float " << i << ", u " << u;
    }
  }
}
