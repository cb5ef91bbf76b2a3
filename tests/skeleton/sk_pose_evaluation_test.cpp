// Pose evaluation (SkMotion::apply into a connected skeleton, then
// SkSkeleton::update_global_matrices) against a straightforward evaluation written here in
// double precision: channel values interpolated from the motion's frames, each joint's rotation
// composed from its parts as quaternions, and global transforms accumulated down the tree by
// rotating vectors, with no matrix code shared with the library.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "gm/gm_quat.h"
#include "skeleton/av_joint.h"
#include "skeleton/parser_bvh.h"
#include "skeleton/sk_channel.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_joint_euler.h"
#include "skeleton/sk_joint_quat.h"
#include "skeleton/sk_joint_swing_twist.h"
#include "skeleton/sk_motion.h"
#include "skeleton/sk_skeleton.h"

namespace {

const double kPi = 3.14159265358979323846;

struct DVec {
  double x = 0, y = 0, z = 0;
};

DVec operator+(const DVec& a, const DVec& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }

struct DQuat {
  double w = 1, x = 0, y = 0, z = 0;
};

DQuat dquat(const GmQuat& q) { return {q.w, q.x, q.y, q.z}; }

DQuat operator*(const DQuat& p, const DQuat& q) {
  return {p.w * q.w - p.x * q.x - p.y * q.y - p.z * q.z, p.w * q.x + q.w * p.x + p.y * q.z - p.z * q.y,
          p.w * q.y + q.w * p.y + p.z * q.x - p.x * q.z, p.w * q.z + q.w * p.z + p.x * q.y - p.y * q.x};
}

DQuat normalized(DQuat q) {
  const double n = std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
  return n > 0 ? DQuat{q.w / n, q.x / n, q.y / n, q.z / n} : q;
}

DQuat about(double x, double y, double z, double angle) {
  const double s = std::sin(angle / 2);
  return {std::cos(angle / 2), x * s, y * s, z * s};
}

// q v q*, the rotation of v by the unit quaternion q.
DVec rotate(const DVec& v, const DQuat& q) {
  const DQuat r = q * DQuat{0, v.x, v.y, v.z} * DQuat{q.w, -q.x, -q.y, -q.z};
  return {r.x, r.y, r.z};
}

DQuat slerp(const DQuat& a, DQuat b, double u) {
  double d = a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z;
  if (d < 0) {
    b = {-b.w, -b.x, -b.y, -b.z};
    d = -d;
  }
  double m = 1 - u, n = u;
  if (d < 1 - 1e-9) {
    const double theta = std::acos(std::min(d, 1.0));
    m = std::sin((1 - u) * theta) / std::sin(theta);
    n = std::sin(u * theta) / std::sin(theta);
  }
  return normalized({m * a.w + n * b.w, m * a.x + n * b.x, m * a.y + n * b.y, m * a.z + n * b.z});
}

// The degrees of freedom of one joint as the reference keeps them.
struct RefJoint {
  SkJoint* joint = nullptr;
  int parent = -1;
  DQuat own;  // a quaternion joint's rotation
  double euler[3] = {0, 0, 0};
  double swing[2] = {0, 0};
  double twist = 0;
  double pos[3] = {0, 0, 0};
};

class Reference {
 public:
  explicit Reference(SkSkeleton& sk) {
    for (SkJoint* j : sk.joints()) {
      RefJoint r;
      r.joint = j;
      r.own = dquat(j->quat()->rawValue());
      for (int a = 0; a < 3; a++) r.pos[a] = j->pos()->value(a);
      if (SkJointEuler* e = j->euler())
        for (int a = 0; a < 3; a++) r.euler[a] = e->angle(a);
      if (SkJointSwingTwist* st = j->st()) {
        r.swing[0] = st->swingx();
        r.swing[1] = st->swingy();
        r.twist = st->twist();
      }
      _joints.push_back(r);
    }
    for (RefJoint& r : _joints) r.parent = r.joint->parent() ? r.joint->parent()->index() : -1;
  }

  // The channel values of the motion at time t, written into the reference joints.
  void sample(const SkMotion& m, float t) {
    int i = 0;
    while (i < m.frames() && m.keytime(i) <= t) i++;
    const int f0 = i == m.frames() ? i - 1 : i - 1, f1 = i == m.frames() ? i - 1 : i;
    const double u = f0 == f1 ? 0 : (double(t) - m.keytime(f0)) / (double(m.keytime(f1)) - m.keytime(f0));
    const float* a = m.posture(f0);
    const float* b = m.posture(f1);
    const SkChannelArray& channels = m.channels();
    int fi = 0;
    for (int c = 0; c < channels.size(); fi += SkChannel::size(channels.type(c)), c++) {
      SkJoint* j = channels.joint(c);
      if (!j) continue;
      RefJoint& r = _joints[size_t(j->index())];
      const int k = fi;
      auto lerp = [&](int v) { return (1 - u) * a[k + v] + u * b[k + v]; };
      switch (channels.type(c)) {
        case SkChannel::XPos:
        case SkChannel::YPos:
        case SkChannel::ZPos:
          r.pos[channels.type(c) - SkChannel::XPos] = lerp(0);
          break;
        case SkChannel::XRot:
        case SkChannel::YRot:
        case SkChannel::ZRot: {
          // The shorter way round.
          double d = double(b[k]) - a[k];
          if (d < -kPi) d += 2 * kPi;
          if (d > kPi) d -= 2 * kPi;
          r.euler[channels.type(c) - SkChannel::XRot] = a[k] + u * d;
          break;
        }
        case SkChannel::Quat:
          r.own = slerp(normalized({a[k], a[k + 1], a[k + 2], a[k + 3]}),
                        normalized({b[k], b[k + 1], b[k + 2], b[k + 3]}), u);
          break;
        case SkChannel::Swing:
          r.swing[0] = lerp(0);
          r.swing[1] = lerp(1);
          break;
        case SkChannel::Twist:
          r.twist = lerp(0);
          break;
      }
    }
  }

  RefJoint& joint(size_t i) { return _joints[i]; }

  // Checks every joint's global matrix: positions within tolerance, the images of the axes
  // (the rows of the rotation block) within 1e-5.
  ::testing::AssertionResult check(double position_tolerance) {
    std::vector<DQuat> rotation(_joints.size());
    std::vector<DVec> position(_joints.size());
    for (size_t i = 0; i < _joints.size(); i++) {
      const RefJoint& r = _joints[i];
      SkJoint* j = r.joint;
      const SkJointQuat* q = j->quat();
      const DQuat local = dquat(q->base()) * dquat(q->prerot()) * own_rotation(r) * dquat(q->postrot());
      const DVec offset{j->offset().x + r.pos[0], j->offset().y + r.pos[1], j->offset().z + r.pos[2]};
      if (r.parent < 0) {
        rotation[i] = local;
        position[i] = offset;
      } else {
        // Parents come first in the joint list of these skeletons.
        rotation[i] = rotation[size_t(r.parent)] * local;
        position[i] = rotate(offset, rotation[size_t(r.parent)]) + position[size_t(r.parent)];
      }
      const GmMat& g = j->gmat();
      const double p[3] = {position[i].x, position[i].y, position[i].z};
      for (int a = 0; a < 3; a++)
        if (std::fabs(g[12 + a] - p[a]) > position_tolerance)
          return ::testing::AssertionFailure() << "joint " << j->name() << " position axis " << a << ": "
                                               << g[12 + a] << " vs " << p[a];
      const DVec axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
      for (int row = 0; row < 3; row++) {
        const DVec e = rotate(axes[row], normalized(rotation[i]));
        const double expected[3] = {e.x, e.y, e.z};
        for (int c = 0; c < 3; c++)
          if (std::fabs(g[4 * row + c] - expected[c]) > 1e-5)
            return ::testing::AssertionFailure() << "joint " << j->name() << " rotation " << row << "," << c
                                                 << ": " << g[4 * row + c] << " vs " << expected[c];
      }
    }
    return ::testing::AssertionSuccess();
  }

 private:
  static DQuat own_rotation(const RefJoint& r) {
    switch (r.joint->rot_type()) {
      case SkJoint::TypeEuler: {
        const DQuat x = about(1, 0, 0, r.euler[0]), y = about(0, 1, 0, r.euler[1]), z = about(0, 0, 1, r.euler[2]);
        // The order in which the axis rotations apply: the right factor first.
        switch (r.joint->euler()->type()) {
          case SkJointEuler::TypeXYZ:
            return z * y * x;
          case SkJointEuler::TypeZY:
            return y * z;
          default:
            return z * x * y;
        }
      }
      case SkJoint::TypeSwingTwist: {
        // The swing is a rotation vector in the x-y plane, then the twist about z.
        const double angle = std::hypot(r.swing[0], r.swing[1]);
        const DQuat swing = angle > 0 ? about(r.swing[0] / angle, r.swing[1] / angle, 0, angle) : DQuat{};
        return swing * about(0, 0, 1, r.twist);
      }
      default:
        return normalized(r.own);
    }
  }

  std::vector<RefJoint> _joints;
};

// The larger extent of the joints' positions along any axis, after an update.
double extent(const SkSkeleton& sk) {
  double lo[3] = {1e30, 1e30, 1e30}, hi[3] = {-1e30, -1e30, -1e30};
  for (const SkJoint* j : sk.joints())
    for (int a = 0; a < 3; a++) {
      lo[a] = std::min(lo[a], double(j->gmat()[12 + a]));
      hi[a] = std::max(hi[a], double(j->gmat()[12 + a]));
    }
  return std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2], 1.0});
}

// Every frame forward, then every halfway time backward, so that both the forward frame hint and
// the search from the start are used.
void check_every_frame(SkSkeleton& sk, SkMotion& m, Reference& ref) {
  m.apply(m.keytime(0));
  sk.update_global_matrices();
  const double tolerance = 1e-4 * extent(sk);
  for (int f = 0; f < m.frames(); f++) {
    m.apply(m.keytime(f));
    sk.update_global_matrices();
    ref.sample(m, m.keytime(f));
    ASSERT_TRUE(ref.check(tolerance)) << "frame " << f;
  }
  for (int f = m.frames() - 2; f >= 0; f--) {
    const float t = 0.5f * (m.keytime(f) + m.keytime(f + 1));
    m.apply(t);
    sk.update_global_matrices();
    ref.sample(m, t);
    ASSERT_TRUE(ref.check(tolerance)) << "between frames " << f << " and " << f + 1;
  }
}

TEST(SkPoseEvaluationTest, RealBvhFilesMatchTheReferenceAtEveryFrame) {
  const std::string directory = "/usr/share/assimp/models/BVH";
  std::vector<std::string> files;
  if (std::filesystem::is_directory(directory))
    for (const auto& entry : std::filesystem::directory_iterator(directory))
      if (entry.path().extension() == ".bvh") files.push_back(entry.path().string());
  if (files.empty()) GTEST_SKIP() << "no BVH files in " << directory << " (install assimp-testmodels)";
  std::sort(files.begin(), files.end());
  for (const std::string& path : files) {
    SCOPED_TRACE(path);
    SkSkeleton sk;
    SkMotion m;
    std::ifstream file(path);
    ASSERT_TRUE(ParserBVH::parse(sk, m, path, file, 1.0f));
    ASSERT_GT(m.channels().connect(&sk), 0);
    Reference ref(sk);
    check_every_frame(sk, m, ref);
  }
}

// A random tree of every joint kind with pre-, post- and base rotations on some joints, animated
// by a motion of a random part of their channels in a shuffled order, with irregular key times
// and some large turns between frames.
class RandomRig {
 public:
  explicit RandomRig(unsigned seed) : _rng(seed) {
    const int joints = 2 + int(_rng() % 40);
    for (int i = 0; i < joints; i++) add_joint(i);
    sk.make_active_channels();
    build_motion();
  }

  SkSkeleton sk;
  SkMotion m;

 private:
  float uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(_rng); }
  bool chance(int percent) { return int(_rng() % 100) < percent; }

  GmQuat random_rotation() {
    GmQuat q(GmVec(uniform(-1, 1), uniform(-1, 1), uniform(-1, 1)), uniform(-3.1f, 3.1f));
    q.normalize();
    return q;
  }

  void add_joint(int i) {
    const int kind = int(_rng() % 3);
    const SkJoint::RotType type = kind == 0 ? SkJoint::TypeQuat : (kind == 1 ? SkJoint::TypeEuler : SkJoint::TypeSwingTwist);
    SkJoint* j = sk.add_joint(type, i == 0 ? -1 : int(_rng() % unsigned(i)));
    j->name("j" + std::to_string(i));
    j->offset(GmVec(uniform(-1, 1), uniform(0.2f, 1), uniform(-1, 1)));
    SkJointQuat* q = j->quat();
    q->active(true);
    if (chance(40)) q->prerot(random_rotation());
    if (chance(40)) q->postrot(random_rotation());
    if (chance(15)) q->base(random_rotation());
    if (type == SkJoint::TypeEuler) {
      j->euler()->type(static_cast<unsigned char>(_rng() % 3));
      for (int a = 0; a < 3; a++)
        if (!(j->euler()->type() == SkJointEuler::TypeZY && a == 0)) j->euler()->limits(a, false);
    } else if (type == SkJoint::TypeSwingTwist) {
      j->st()->twist_limits(-3, 3);
    } else if (chance(50)) {
      q->value(random_rotation());  // held while unanimated
    }
    for (int a = 0; a < 3; a++)
      if (chance(i == 0 ? 100 : 15)) j->pos()->limits(a, false);
  }

  void build_motion() {
    SkChannelArray all;
    all = sk.channels();
    std::vector<int> picked;
    for (int c = 0; c < all.size(); c++)
      if (chance(70)) picked.push_back(c);
    std::shuffle(picked.begin(), picked.end(), _rng);
    SkChannelArray channels;
    for (int c : picked) channels.add(all.name(c), all.type(c));
    m.init(channels);
    const int frames = 2 + int(_rng() % 40);
    float t = 0;
    std::vector<GmQuat> last(size_t(channels.size()));
    for (int f = 0; f < frames; f++) {
      ASSERT_TRUE(m.insert_frame(f, t));
      t += chance(10) ? 0.0001f : uniform(0.005f, 0.1f);
      float* p = m.posture(f);
      int fi = 0;
      for (int c = 0; c < channels.size(); fi += SkChannel::size(channels.type(c)), c++) {
        switch (channels.type(c)) {
          case SkChannel::Quat: {
            // Mostly small steps, as captured motion has, some large ones and sign flips.
            GmQuat q = f == 0 || chance(20) ? random_rotation() : last[size_t(c)] * GmQuat(GmVec(1, 0, 0), uniform(-0.1f, 0.1f));
            q.normalize();
            last[size_t(c)] = q;
            const float s = chance(30) ? -1.0f : 1.0f;
            p[fi] = s * q.w;
            p[fi + 1] = s * q.x;
            p[fi + 2] = s * q.y;
            p[fi + 3] = s * q.z;
            break;
          }
          case SkChannel::Swing:
            p[fi] = uniform(-1.5f, 1.5f);
            p[fi + 1] = uniform(-1.5f, 1.5f);
            break;
          case SkChannel::Twist:
            p[fi] = uniform(-2.5f, 2.5f);
            break;
          case SkChannel::XRot:
          case SkChannel::YRot:
          case SkChannel::ZRot:
            p[fi] = uniform(-3.1f, 3.1f);
            break;
          default:
            p[fi] = uniform(-2, 2);
            break;
        }
      }
    }
    m.channels().connect(&sk);
  }

  std::mt19937 _rng;
};

TEST(SkPoseEvaluationTest, RandomRigsMatchTheReferenceAtEveryFrame) {
  for (unsigned seed = 1; seed <= 60; seed++) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    RandomRig rig(seed);
    Reference ref(rig.sk);
    check_every_frame(rig.sk, rig.m, ref);
  }
}

// Between frames a joint moves by a call of its own, anywhere in the tree: what lies after it
// in the update order is recomputed, what lies before is current already.
TEST(SkPoseEvaluationTest, ChangesBetweenFramesAnywhereInTheTreeAreFollowed) {
  RandomRig rig(77);
  Reference ref(rig.sk);
  std::mt19937 rng(5);
  const std::vector<SkJoint*>& joints = rig.sk.joints();
  for (int f = 0; f < rig.m.frames(); f++) {
    rig.m.apply(rig.m.keytime(f));
    ref.sample(rig.m, rig.m.keytime(f));
    rig.sk.update_global_matrices();
    SkJoint* j = joints[rng() % joints.size()];
    j->offset(j->offset() + GmVec(0.1f, 0.0f, -0.05f));
    if (SkJointPos* p = j->pos(); !p->frozen(1)) {
      p->value(1, p->value(1) + 0.25f);
      ref.joint(size_t(j->index())).pos[1] = p->value(1);
    }
    rig.sk.update_global_matrices();
    ASSERT_TRUE(ref.check(1e-4 * extent(rig.sk))) << "frame " << f << ", moved " << j->name();
  }
}

// The tree changing after an update: the next update follows the new tree, however it changed.
TEST(SkPoseEvaluationTest, TreeChangesAfterAnUpdateAreFollowed) {
  // Offsets only, so each global position is the sum of the offsets up the parent chain.
  auto chain_position = [](const SkJoint* j) {
    GmVec p;
    for (; j; j = j->parent()) p += j->offset();
    return p;
  };
  auto expect_positions = [&](SkSkeleton& sk, const std::vector<SkJoint*>& joints, const char* step) {
    sk.update_global_matrices();
    for (const SkJoint* j : joints) {
      const GmVec expected = chain_position(j);
      for (int a = 0; a < 3; a++) EXPECT_NEAR(j->gmat()[12 + a], expected[a], 1e-5) << step << ": " << j->name();
    }
  };
  auto build_chain = [](SkSkeleton& sk, const std::string& prefix, int count, GmVec offset) {
    for (int i = 0; i < count; i++) {
      SkJoint* j = sk.add_joint(SkJoint::TypeQuat);
      j->name(prefix + std::to_string(i));
      j->offset(offset * float(i + 1));
      j->quat()->active(true);
    }
  };

  SkSkeleton other;
  build_chain(other, "o", 3, GmVec(0, 0, 1));
  SkSkeleton sk;
  build_chain(sk, "j", 4, GmVec(0, 1, 0));
  expect_positions(sk, sk.joints(), "built");

  SkJoint* root = sk.insert_new_root_joint(SkJoint::TypeQuat);
  root->offset(GmVec(5, 0, 0));
  expect_positions(sk, sk.joints(), "new root");

  // Another skeleton's chain hung below the leaf joins this one's updates.
  SkJoint* leaf = sk.joints()[3];
  static_cast<AvJoint*>(leaf)->addChild(static_cast<AvJoint*>(other.root()));
  std::vector<SkJoint*> everything = sk.joints();
  everything.insert(everything.end(), other.joints().begin(), other.joints().end());
  expect_positions(sk, everything, "attached chain");
  other.root()->offset(GmVec(1, 1, 1));
  expect_positions(sk, everything, "attached chain moved");

  // A joint of no skeleton linked by the joints' own calls.
  SkJoint loose;
  loose.name("loose");
  loose.offset(GmVec(0, 0, -2));
  sk.joints()[2]->add_child(&loose);
  loose.set_parent(sk.joints()[2]);
  everything.push_back(&loose);
  expect_positions(sk, everything, "loose joint linked");

  // A new rotation part, turned: the joints below follow the turn.
  SkJoint* second = sk.joints()[1];
  second->rot_type(SkJoint::TypeEuler);
  second->quat()->active(true);
  second->euler()->limits(2, false);
  second->euler()->value(2, 3.1415927f / 2);
  sk.update_global_matrices();
  const SkJoint* third = sk.joints()[2];
  const GmVec from_second = third->gmat().get_translation() - second->gmat().get_translation();
  EXPECT_NEAR(from_second.x, -third->offset().y, 1e-5);  // y turned a quarter about z points along -x
  EXPECT_NEAR(from_second.y, 0, 1e-5);

  // Emptied and built again.
  sk.init();
  build_chain(sk, "k", 5, GmVec(1, 0, 0));
  expect_positions(sk, sk.joints(), "rebuilt");
}

}  // namespace
