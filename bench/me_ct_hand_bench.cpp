/*
 * Times one frame of a grabbing hand controller and counts the heap allocations it makes. The
 * benchmark builds a small arm and hand, hangs the controller in a tree and gives it a pawn to
 * grab, while a stub supplies the collision answers. The tree is evaluated once to fill the frame
 * data. After that the controller runs alone on that data, first through a warm-up and then in the
 * timed loop.
 */
#include <benchmark/benchmark.h>

#include <string>

#include "controllers/me_controller_tree_root.h"
#include "gm/gm_vec.h"
#include "scene/av_pawn.h"
#include "scene/av_pawn_collision.h"
#include "scene/av_scene.h"
#include "scene/me_ct_hand.h"
#include "skeleton/av_skeleton.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_joint_pos.h"
#include "skeleton/sk_joint_quat.h"

// Every heap allocation of the process, so that a frame's share can be reported.
#include "bench_allocation_counter.h"

namespace {

const char* const kFingers[5] = {"thumb", "index", "middle", "ring", "pinky"};
const int kBones = 3;

// An arm with a five-fingered hand of three bones a finger below "r_wrist".
AvSkeleton* make_hand_skeleton() {
  auto* skeleton = new AvSkeleton;
  SkJoint* base = skeleton->add_joint(SkJoint::TypeQuat, -1);
  base->name("base");
  base->quat()->active(true);
  for (int axis = 0; axis < 3; axis++) base->pos()->limits(axis, false);
  SkJoint* wrist = skeleton->add_joint(SkJoint::TypeQuat, base->index());
  wrist->name("r_wrist");
  wrist->offset(GmVec(-0.6f, 1.4f, 0.0f));
  wrist->quat()->active(true);
  for (int f = 0; f < 5; f++) {
    // Each finger starts again at the wrist. The parent then moves to the joint just added, so the
    // bones form a chain such as r_index1, r_index2, r_index3.
    int parent = wrist->index();
    for (int b = 1; b <= kBones; b++) {
      SkJoint* joint = skeleton->add_joint(SkJoint::TypeQuat, parent);
      joint->name(std::string("r_") + kFingers[f] + std::to_string(b));
      // Offsets are relative to the parent, so the spread adds up along a finger: the thumb (f =
      // 0) shifts by -0.04 in z per bone and ends at -0.12, while the middle finger (f = 2) stays
      // at 0.
      joint->offset(GmVec(-0.03f, 0.0f, 0.02f * float(f - 2)));
      joint->quat()->active(true);
      parent = joint->index();
    }
  }
  skeleton->resetSearchJoint();
  skeleton->make_active_channels();
  return skeleton;
}

// A target far from the hand: every finger is tested every frame and none ever touches.
class DistantSphere : public AvPawnCollision {
 public:
  AvGeomObject* createGeometry(const std::string&, const std::string&, const GmVec&,
                               const GmVec&, const GmVec&) override {
    return handle();
  }
  AvGeomObject* getGeometry(const std::string&) override { return handle(); }
  void removeGeometry(const std::string&) override {}
  bool renameGeometry(const std::string&, const std::string&) override { return true; }
  std::string getGeometryType(AvGeomObject*) override { return "sphere"; }
  void setGeometrySize(AvGeomObject*, const GmVec&) override {}
  void attachGeometry(AvGeomObject*, AvTransformObjInterface*) override {}
  bool segmentHits(AvGeomObject*, const GmVec& from, const GmVec& to, float tolerance) override {
    // Compares just the two end points with the centre, not the stretch between them. The hand
    // sits near x = -0.6 and the centre at x = 100, so a tolerance well under 100 gives false.
    return dist(from, _center) < tolerance || dist(to, _center) < tolerance;
  }

 private:
  // An opaque token: the methods of this class ignore the handle passed to them, and it must not
  // be dereferenced as an AvGeomObject.
  AvGeomObject* handle() { return reinterpret_cast<AvGeomObject*>(&_center); }
  GmVec _center = GmVec(100.0f, 0.0f, 0.0f);
};

// A grabbing hand in a character's tree, evaluated alone once per simulated frame at 60 frames
// per second: fingers turning towards the incoming pose, checked against the target.
void BM_HandGrabFrame(benchmark::State& state) {
  AvScene::destroyScene();
  AvScene* scene = AvScene::getScene();
  DistantSphere collision;
  scene->setPawnCollision(&collision);
  scene->createPawn("cup");

  AvSkeleton* skeleton = make_hand_skeleton();
  MeControllerTreeRoot* root = MeControllerTreeRoot::create();
  root->ref();
  root->addSkeleton("character", skeleton);
  auto* hand = new MeCtHand(skeleton, skeleton->search_joint("r_wrist"));
  hand->init({}, {}, "right", {}, {});
  root->addController(hand, MeControllerTreeRoot::kAppend);
  hand->set_grab_target("cup");
  hand->set_grab_state(MeCtHand::GrabStart);

  double time = 0.0;
  root->evaluate(time);
  // 600 steps of 1/60 are ten simulated seconds, run before the allocation scope opens so that
  // first-use allocations are not counted.
  for (int warm = 0; warm < 600; warm++) hand->evaluate(time += 1.0 / 60.0, root->getFrameData());
  const bench_allocations::Scope allocations;
  for (auto _ : state) {
    time = time >= 100.0 ? 0.0 : time + 1.0 / 60.0;
    hand->evaluate(time, root->getFrameData());
    benchmark::ClobberMemory();
  }
  state.counters["allocs_per_frame"] =
      double(allocations.count()) / double(state.iterations() ? state.iterations() : 1);
  // The wrist and 5 * 3 finger bones make 16; the base is not counted.
  state.counters["joints"] = 1 + 5 * kBones;
  root->unref();
  // The scene was given the address of a local object, so it is detached before that object goes
  // away.
  scene->setPawnCollision(nullptr);
  AvScene::destroyScene();
}
BENCHMARK(BM_HandGrabFrame);

}  // namespace
