#pragma once

#include <string>
#include <vector>

#include "controllers/av_controller.h"
#include "controllers/me_frame_data.h"
#include "skeleton/av_scene_services.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_joint_euler.h"
#include "skeleton/sk_joint_quat.h"
#include "skeleton/sk_skeleton.h"

// Scene services whose simulation clock a test sets; installed for the lifetime of the object.
class MeTestClock : public AvSceneServices {
 public:
  double getSimulationTime() const override { return now; }
  double now = 0.0;
};

class MeTestClockScope {
 public:
  MeTestClockScope() {
    _previous = AvSceneServices::installFactory([]() -> AvSceneServices* { return new MeTestClock; });
  }
  ~MeTestClockScope() { AvSceneServices::installFactory(_previous); }
  MeTestClock& clock() { return *static_cast<MeTestClock*>(AvSceneServices::get()); }

 private:
  AvSceneServices::Factory _previous;
};

// A leaf that writes one fixed value (plus its channel index) into each of its channels and
// remembers the calls the framework made on it.
class MeTestController : public AvController {
 public:
  explicit MeTestController(const std::string& name = "", float value = 0.0f) : _value(value) {
    setName(name);
  }
  void add_channel(const std::string& joint, SkChannel::Type type) {
    channels().add(joint, type);
  }
  void add_child(MeTestController* c) {
    c->ref();
    children.push_back(c);
  }
  ~MeTestController() override {
    for (MeController* c : children)
      if (c) c->unref();
  }

  int count_children() const override { return int(children.size()); }
  MeController* child(int i) const override { return children[size_t(i)]; }
  bool remove_child(MeController* c) override {
    removed.push_back(c);
    for (auto& slot : children)
      if (slot == c) {
        slot = nullptr;
        c->unref();
        return true;
      }
    return false;
  }
  bool controller_evaluate(double time, MeFrameData& frame) override {
    evaluations++;
    last_time = time;
    order.push_back(getName());
    SkChannelArray& own = controller_channels();
    for (int i = 0; i < own.size(); i++) {
      const int b = frame.buffer_index(getContextChannel(i));
      if (b < 0) continue;
      for (int k = 0; k < own.get(i).size(); k++) frame.buffer()[b + k] = _value + float(i);
      frame.channel_updated(getContextChannel(i));
    }
    return keep_active;
  }
  double controller_duration() override { return duration; }
  void context_updated() override { context_updates++; }
  void controller_start() override { starts++; }
  void controller_stop() override { stops++; }

  std::vector<MeController*> children;
  std::vector<MeController*> removed;
  int evaluations = 0;
  int context_updates = 0;
  int starts = 0;
  int stops = 0;
  double last_time = -1.0;
  double duration = 0.0;
  bool keep_active = true;
  // Shared log of evaluation order across controllers.
  static std::vector<std::string> order;

 private:
  float _value;
};

// root (free position, quaternion) -> spine (quaternion) -> head (Euler, only y free). Shifted,
// the three hang under a root of their own, "ahead" (free position), so that each of their
// channels has another place in the buffer.
inline SkSkeleton* me_test_skeleton(bool shifted = false) {
  auto* s = new SkSkeleton;
  const int first = shifted ? 1 : 0;
  if (shifted) {
    SkJoint* ahead = s->add_joint(SkJoint::TypeQuat, -1);
    ahead->name("ahead");
    for (int axis = 0; axis < 3; axis++) ahead->pos()->limits(axis, false);
  }
  SkJoint* root = s->add_joint(SkJoint::TypeQuat, first - 1);
  root->name("root");
  for (int axis = 0; axis < 3; axis++) root->pos()->limits(axis, false);
  root->quat()->active(true);
  SkJoint* spine = s->add_joint(SkJoint::TypeQuat, first);
  spine->name("spine");
  spine->offset(GmVec(0, 1, 0));
  spine->quat()->active(true);
  SkJoint* head = s->add_joint(SkJoint::TypeEuler, first + 1);
  head->name("head");
  head->offset(GmVec(0, 0.5f, 0));
  head->quat()->active(true);
  head->euler()->limits(1, false);
  return s;
}
