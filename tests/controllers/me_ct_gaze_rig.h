#pragma once

#include <cmath>
#include <map>
#include <set>
#include <string>

#include "controllers/me_controller_tree_root.h"
#include "controllers/me_ct_gaze.h"
#include "controllers/me_frame_data.h"
#include "controllers/me_test_support.h"
#include "me_ct_gaze_skeleton.h"

// Scene services with a settable clock and pawns given to it by name.
class MeGazeTestScene : public MeTestClock {
 public:
  SkSkeleton* findPawnSkeleton(const std::string& name) override {
    auto it = pawns.find(name);
    return it == pawns.end() ? nullptr : it->second;
  }
  std::map<std::string, SkSkeleton*> pawns;
};

class MeGazeTestSceneScope {
 public:
  MeGazeTestSceneScope() {
    _previous =
        AvSceneServices::installFactory([]() -> AvSceneServices* { return new MeGazeTestScene; });
  }
  ~MeGazeTestSceneScope() { AvSceneServices::installFactory(_previous); }
  MeGazeTestScene& scene() { return *static_cast<MeGazeTestScene*>(AvSceneServices::get()); }

 private:
  AvSceneServices::Factory _previous;
};

// The gaze skeleton under a tree root. Each step evaluates the tree at the clock's time and writes
// the buffer into the skeleton, as the frame loop does.
class MeGazeRig {
 public:
  explicit MeGazeRig(const std::set<std::string>& omit = {})
      : skeleton(me_ct_gaze_skeleton(omit)), root(MeControllerTreeRoot::create()) {
    root->ref();
    root->addSkeleton("rig", skeleton);
  }
  ~MeGazeRig() { root->unref(); }

  // Initialised for the keys, without character attributes, and added to the tree.
  MeCtGaze* add_gaze(int key_low, int key_high) {
    auto* gaze = new MeCtGaze;
    gaze->init(key_low, key_high, skeleton, nullptr);
    root->addController(gaze, MeControllerTreeRoot::kAppend);
    return gaze;
  }

  void step(double dt = 1.0 / 30.0) {
    scope.scene().now = time;
    root->evaluate(time);
    root->applyBufferToAllSkeletons();
    skeleton->update_global_matrices();
    time += dt;
  }
  void run(double seconds, double dt = 1.0 / 30.0) {
    for (int i = 0, n = int(std::lround(seconds / dt)); i < n; i++) step(dt);
  }

  const GmMat& gmat(const std::string& joint) {
    skeleton->update_global_matrices();
    return skeleton->search_joint(joint)->gmat();
  }
  GmVec position(const std::string& joint) { return gmat(joint).get_translation(); }
  // The joint's +z axis in the world: its line of sight, as every zero rotation is the identity.
  GmVec forward(const std::string& joint) {
    const GmMat& m = gmat(joint);
    return GmVec(m.e[8], m.e[9], m.e[10]);
  }
  // Degrees between the joint's line of sight and the direction from it to the target.
  double angle_to(const std::string& joint, const GmVec& target) {
    return degrees_between(forward(joint), target - position(joint));
  }
  // Heading of the joint's line of sight, degrees, positive toward +x.
  double heading(const std::string& joint) {
    const GmVec f = forward(joint);
    return std::atan2(double(f.x), double(f.z)) * 57.29577951308232;
  }
  static double degrees_between(const GmVec& a, const GmVec& b) {
    const double dot = double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z;
    const double cross_x = double(a.y) * b.z - double(a.z) * b.y;
    const double cross_y = double(a.z) * b.x - double(a.x) * b.z;
    const double cross_z = double(a.x) * b.y - double(a.y) * b.x;
    return std::atan2(std::sqrt(cross_x * cross_x + cross_y * cross_y + cross_z * cross_z), dot) *
           57.29577951308232;
  }

  // The buffer floats of the joint's rotation channel.
  float* quat(const std::string& joint) {
    const int channel = root->channels().search(joint, SkChannel::Quat);
    const int b = root->getFrameData().buffer_index(channel);
    return b < 0 ? nullptr : root->getFrameData().buffer().data() + b;
  }
  bool written(const std::string& joint) {
    return root->getFrameData().is_channel_updated(root->channels().search(joint, SkChannel::Quat));
  }

  MeGazeTestSceneScope scope;
  SkSkeleton* skeleton;
  MeControllerTreeRoot* root;
  double time = 0.0;
};
