// The skeleton drawing's node layout, sizes and switches, without OpenGL.
#include "render/sk_scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "gm/av_test_log_capture.h"
#include "gm/gm_cylinder.h"
#include "gm/gm_lines.h"
#include "gm/gm_model.h"
#include "gm/gm_quat.h"
#include "gm/gm_sn_shape.h"
#include "gm/gm_sphere.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_joint_quat.h"
#include "skeleton/sk_skeleton.h"

namespace {

// root -> spine (up 100) -> head (up 75), and root -> leg (down-free, sideways 10): 175 tall.
struct Rig {
  // The number after the type is the parent's index, 0 for root and 1 for spine, so joints have to
  // be added parents first. The rig takes one reference here and drops it in its destructor; the
  // reference counts checked in the last test include it.
  Rig() {
    skeleton = new SkSkeleton;
    skeleton->ref();
    root = skeleton->add_joint(SkJoint::TypeQuat);
    root->name("root");
    spine = skeleton->add_joint(SkJoint::TypeQuat, 0);
    spine->name("spine");
    spine->offset(GmVec(0, 100, 0));
    head = skeleton->add_joint(SkJoint::TypeQuat, 1);
    head->name("head");
    head->offset(GmVec(0, 75, 0));
    leg = skeleton->add_joint(SkJoint::TypeQuat, 0);
    leg->name("leg");
    leg->offset(GmVec(10, 0, 0));
  }
  ~Rig() { skeleton->unref(); }
  SkSkeleton* skeleton;
  SkJoint *root, *spine, *head, *leg;
};

// Gives null for a null group and also for a child that is not a group, so lookups can be chained
// without a check at each step.
GmSnGroup* groupAt(GmSnGroup* g, int pos) { return g ? dynamic_cast<GmSnGroup*>(g->get(pos)) : nullptr; }
// Child 3 of a joint's group holds its geometry. The result is null when the joint has no group,
// which the test of joints without an index relies on.
GmSnGroup* geometry(SkScene& s, const SkJoint* j) { return groupAt(s.jointGroup(j->index()), 3); }
// The cast is to a reference, so a node of another type throws and fails the test instead of
// yielding a null pointer. The cylinder helper and axisExtent work the same way.
float sphereRadius(GmSn* n) { return dynamic_cast<GmSnShape<GmSphere>&>(*n).shape().radius; }
GmCylinder& cylinder(GmSn* n) { return dynamic_cast<GmSnShape<GmCylinder>&>(*n).shape(); }

// Child 0 of the joint's group is its axis group, where the matrix comes first and the lines
// second. The result is the largest absolute coordinate over the lines' vertices, that is, how far
// the drawing reaches from its origin along an axis.
float axisExtent(SkScene& s, const SkJoint* j) {
  auto& lines = dynamic_cast<GmSnShape<GmLines>&>(*groupAt(s.jointGroup(j->index()), 0)->get(1)).shape();
  float extent = 0;
  for (const GmVec& v : lines.vertices) extent = std::max({extent, std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)});
  return extent;
}

}  // namespace

TEST(SkScene, A175UnitSkeletonIsDrawnAtUnitScaleWithTheDocumentedLayout) {
  Rig rig;
  SkScene scene;
  scene.init(rig.skeleton, 1.0f);
  EXPECT_FLOAT_EQ(scene.scale(), 1.0f);
  ASSERT_EQ(scene.size(), 1);
  EXPECT_EQ(scene.get(0), scene.jointGroup(rig.root->index()));

  GmSnGroup* root = scene.jointGroup(rig.root->index());
  ASSERT_EQ(root->size(), 6);  // axis, matrix, sphere, geometry, spine, leg
  EXPECT_TRUE(root->separator());
  EXPECT_EQ(root->get(4), scene.jointGroup(rig.spine->index()));
  EXPECT_EQ(root->get(5), scene.jointGroup(rig.leg->index()));

  GmSnGroup* axis = groupAt(root, 0);
  ASSERT_NE(axis, nullptr);
  EXPECT_FALSE(axis->visible());
  EXPECT_TRUE(axis->separator());
  // Compares node addresses, not contents: root and head hold the very same lines node, so a
  // change to the axis length shows at every joint that shares it.
  EXPECT_EQ(axis->get(1), groupAt(scene.jointGroup(rig.head->index()), 0)->get(1)) << "one axis shape for all";
  EXPECT_STREQ(axis->get(1)->inst_class_name(), "Lines");
  EXPECT_NEAR(axisExtent(scene, rig.root), 1.8f, 1e-5f);
  EXPECT_EQ(root->get(1)->type(), GmSn::TypeMatrix);
  // The joint sphere is 1.6 times the bone radius: 0.5 * 1.6 = 0.8 at scale 1.
  EXPECT_FLOAT_EQ(sphereRadius(root->get(2)), 0.8f);

  GmSnGroup* geo = geometry(scene, rig.root);
  EXPECT_FALSE(geo->separator());
  // One bone is drawn per child joint. Root has spine and leg, so its geometry group holds 2 + 2
  // nodes.
  ASSERT_EQ(geo->size(), 4);  // visual, collision, two bones
  EXPECT_TRUE(geo->get(0)->visible());
  EXPECT_FALSE(geo->get(1)->visible());
  EXPECT_FLOAT_EQ(cylinder(geo->get(2)).radius, 0.5f);
  // A bone ends at the child's offset, in the frame of the parent joint. The bones follow the
  // order in which the children were added, spine and then leg.
  EXPECT_EQ(cylinder(geo->get(2)).b, GmVec(0, 100, 0));
  EXPECT_EQ(cylinder(geo->get(3)).b, GmVec(10, 0, 0));

  GmSnGroup* headGeo = geometry(scene, rig.head);
  // Head has no children, so position 2 holds an end sphere where other joints have their first
  // bone.
  ASSERT_EQ(headGeo->size(), 3);  // visual, collision, end sphere
  EXPECT_FLOAT_EQ(sphereRadius(headGeo->get(2)), 0.6f);

  // Both values start at 0 and are filled through references, so the expected numbers can only
  // come from the call.
  float radius = 0, length = 0;
  scene.get_defaults(radius, length);
  EXPECT_EQ(radius, 0.5f);
  EXPECT_EQ(length, 1.8f);
}

TEST(SkScene, AFlatSkeletonUsesTheDefaultScale) {
  auto* skeleton = new SkSkeleton;
  skeleton->ref();
  skeleton->add_joint(SkJoint::TypeQuat)->name("a");
  // The only offset is sideways, so the skeleton has no height to derive a scale from and the 2.0
  // passed to init is used as it stands.
  skeleton->add_joint(SkJoint::TypeQuat, 0)->offset(GmVec(30, 0, 0));
  SkScene scene;
  scene.init(skeleton, 2.0f);
  EXPECT_FLOAT_EQ(scene.scale(), 2.0f);
  EXPECT_FLOAT_EQ(sphereRadius(scene.jointGroup(0)->get(2)), 0.5f * 2.0f * 1.6f);
  skeleton->unref();
}

TEST(SkScene, UpdateCopiesEachJointsLocalMatrix) {
  Rig rig;
  SkScene scene;
  scene.init(rig.skeleton);
  auto& local = dynamic_cast<GmSnMatrix&>(*scene.jointGroup(rig.spine->index())->get(1));
  // The matrix is already filled by init, before the first update.
  EXPECT_EQ(local.get().get_translation(), GmVec(0, 100, 0));
  rig.spine->quat()->active(true);
  rig.spine->quat()->value(GmQuat(GmVec(0, 0, 1), float(M_PI / 2)));
  scene.update();
  // The joint's own matrix is refreshed only after scene.update(), so the scene cannot have
  // depended on this call to see the new rotation.
  rig.spine->update_lmat();
  for (int i = 0; i < 16; i++) EXPECT_FLOAT_EQ(local.get()[i], rig.spine->lmat()[i]) << i;
  // A quarter turn about z takes (1, 0, 0) to (0, 1, 0), so element 1, the y part of the turned x
  // axis, is 1.
  EXPECT_NEAR(local.get()[1], 1.0f, 1e-6f) << "the x axis turned onto y";
}

TEST(SkScene, VisibilitySwitchesOnlyTheNamedParts) {
  Rig rig;
  SkScene scene;
  scene.init(rig.skeleton);
  // Hides everything first, so whatever is visible later was switched on by one of the cases.
  scene.set_visibility(0, 0, 0, 0);
  // The four ints are the arguments of set_visibility: -1 leaves a part as it is, 0 hides it and
  // another value, such as 7, shows it. The bools are the visibility expected afterwards.
  struct Case {
    int bones, visgeo, colgeo, axis;
    bool sphere, vis, col, bone, axisShown;
  };
  // The cases build on each other and their order matters. The second expects the visual geometry
  // to be shown because the first turned it on, and the fourth expects collision geometry and axis
  // still on from the third.
  const Case cases[] = {
      {-1, 1, -1, -1, false, true, false, false, false},
      {1, -1, -1, -1, true, true, false, true, false},
      {-1, -1, 7, 1, true, true, true, true, true},
      {0, 0, -1, -1, false, false, true, false, true},
  };
  for (const Case& c : cases) {
    scene.set_visibility(c.bones, c.visgeo, c.colgeo, c.axis);
    GmSnGroup* root = scene.jointGroup(rig.root->index());
    GmSnGroup* geo = geometry(scene, rig.root);
    EXPECT_EQ(root->get(2)->visible(), c.sphere);
    EXPECT_EQ(geo->get(0)->visible(), c.vis);
    EXPECT_EQ(geo->get(1)->visible(), c.col);
    EXPECT_EQ(geo->get(2)->visible(), c.bone);
    EXPECT_EQ(geo->get(3)->visible(), c.bone);
    EXPECT_EQ(root->get(0)->visible(), c.axisShown);
    EXPECT_EQ(geometry(scene, rig.head)->get(2)->visible(), c.bone) << "end sphere goes with the bones";
  }
  // The five-argument form starts with a joint index and touches that joint alone. The last case
  // left the spheres hidden, so head's must appear while spine's stays off.
  scene.set_visibility(rig.head->index(), 1, -1, -1, -1);
  EXPECT_TRUE(scene.jointGroup(rig.head->index())->get(2)->visible());
  EXPECT_FALSE(scene.jointGroup(rig.spine->index())->get(2)->visible());
}

TEST(SkScene, RadiusAxisLengthAndRebuildReshapeTheDrawing) {
  Rig rig;
  SkScene scene;
  scene.init(rig.skeleton);
  auto* lines = dynamic_cast<GmSnShapeBase*>(groupAt(scene.jointGroup(0), 0)->get(1));
  // Clears the flag so that the next checks see only what set_axis_length does to it.
  lines->changed(false);
  scene.set_axis_length(1.8f);
  EXPECT_FALSE(lines->changed()) << "the current length changes nothing";
  scene.set_axis_length(4.0f);
  EXPECT_TRUE(lines->changed());
  // The extent is read at leg, although the lines were fetched through joint 0, because the shape
  // is shared.
  EXPECT_NEAR(axisExtent(scene, rig.leg), 4.0f, 1e-5f);

  scene.set_skeleton_radius(2.0f);
  // Joint spheres follow the new bone radius at the same ratio, 2.0 * 1.6 = 3.2, while the bones
  // take 2.0 itself.
  EXPECT_FLOAT_EQ(sphereRadius(scene.jointGroup(0)->get(2)), 3.2f);
  EXPECT_FLOAT_EQ(cylinder(geometry(scene, rig.root)->get(2)).radius, 2.0f);
  EXPECT_FLOAT_EQ(sphereRadius(geometry(scene, rig.head)->get(2)), 0.6f) << "end spheres keep their size";
  scene.setJointRadius(rig.head->index(), 1.0f);
  EXPECT_FLOAT_EQ(sphereRadius(scene.jointGroup(rig.head->index())->get(2)), 1.6f);

  // A changed offset has to reach three places: the end of the parent's bone, the joint's own
  // matrix and the matrix in its axis group. The checks after rebuild() cover each of them.
  rig.spine->offset(GmVec(0, 90, 5));
  scene.rebuild();
  EXPECT_EQ(cylinder(geometry(scene, rig.root)->get(2)).b, GmVec(0, 90, 5));
  auto& local = dynamic_cast<GmSnMatrix&>(*scene.jointGroup(rig.spine->index())->get(1));
  EXPECT_EQ(local.get().get_translation(), GmVec(0, 90, 5));
  auto& axisMat = dynamic_cast<GmSnMatrix&>(*groupAt(scene.jointGroup(rig.spine->index()), 0)->get(0));
  EXPECT_EQ(axisMat.get().get_translation(), GmVec(0, 90, 5));
}

TEST(SkScene, MaterialsAreMarkedStyledAndRestored) {
  Rig rig;
  auto* vis = new GmModel;
  // Two materials, so that the check of materials[1] shows the style reaching past the first one.
  vis->materials.resize(2);
  rig.spine->visgeo(vis);
  auto* other = new GmModel;
  rig.head->visgeo(other);
  SkScene scene;
  scene.init(rig.skeleton);
  GmSnGroup* geo = geometry(scene, rig.spine);
  auto* visNode = dynamic_cast<GmSnShapeBase*>(geo->get(0));
  // A copy, not a reference, since the node's material is changed and then compared with this
  // value.
  const GmMaterial before = visNode->material();

  scene.set_geometry_style(rig.spine->index(), other, 3, true, 10);
  EXPECT_EQ(visNode->render_mode(), 0) << "another joint's model changes nothing";
  EXPECT_FALSE(visNode->material_is_overriden());

  scene.set_geometry_style(rig.spine->index(), vis, 3, true, 10);
  EXPECT_EQ(visNode->render_mode(), 3);
  // Marking gives red and the last argument gives the alpha, hence (255, 0, 0, 10). The model's
  // own materials receive the alpha as well.
  EXPECT_EQ(visNode->material().diffuse, GmColor(255, 0, 0, 10));
  EXPECT_EQ(vis->materials[1].diffuse.a, 10);
  // Mode 0, no mark and alpha -1 together bring back the material the node had before styling.
  scene.set_geometry_style(rig.spine->index(), vis, 0, false, -1);
  EXPECT_EQ(visNode->render_mode(), 0);
  EXPECT_EQ(visNode->material(), before);

  scene.mark_geometry(rig.spine->index());
  // Marking covers the whole geometry group of the joint: visual, collision and the bone towards
  // head.
  for (int k = 0; k < geo->size(); k++) {
    EXPECT_EQ(dynamic_cast<GmSnShapeBase*>(geo->get(k))->material().diffuse, GmColor::red) << k;
  }
  scene.unmark_all_geometries();
  EXPECT_EQ(dynamic_cast<GmSnShapeBase*>(geo->get(2))->material().diffuse, GmColor::white);

  scene.setJointColor(rig.spine->index(), GmColor::green);
  auto* sphere = dynamic_cast<GmSnShapeBase*>(scene.jointGroup(rig.spine->index())->get(2));
  EXPECT_TRUE(sphere->material_is_overriden());
  // Green has to survive dropping the override, so setJointColor must set the underlying material
  // and not just the one on display.
  sphere->restore_material();
  EXPECT_EQ(sphere->material().diffuse, GmColor::green);
}

TEST(SkScene, JointsWithoutAnIndexAreLeftOutWithTheirSubtree) {
  Rig rig;
  // Set before init, which builds the groups by joint index. Head keeps its valid index but hangs
  // below spine, so it is left out too.
  rig.spine->index(-1);
  AvTestLogCapture log;
  SkScene scene;
  scene.init(rig.skeleton);
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_NE(log.lines[0].find("Joint spine cannot be added to scene graph since joint index is -1"), std::string::npos);
  GmSnGroup* root = scene.jointGroup(rig.root->index());
  ASSERT_EQ(root->size(), 5);  // only the leg's group follows the four parts
  EXPECT_EQ(root->get(4), scene.jointGroup(rig.leg->index()));
  // Head has no group, and groupAt passes that null through.
  EXPECT_EQ(geometry(scene, rig.head), nullptr);

  rig.root->index(-1);
  log.lines.clear();
  scene.init(rig.skeleton);
  // One line is for the root joint and a second for the skeleton as a whole, since nothing of it
  // is left to draw.
  ASSERT_EQ(log.lines.size(), 2u);
  EXPECT_NE(log.lines[1].find("Skeleton"), std::string::npos);
  EXPECT_NE(log.lines[1].find("cannot be added to the scene."), std::string::npos);
  EXPECT_EQ(scene.size(), 0);
}

TEST(SkScene, ReinitialisingKeepsTheSkeletonAndNullEmptiesTheDrawing) {
  Rig rig;
  SkScene scene;
  scene.init(rig.skeleton);
  scene.init(rig.skeleton);
  // One reference is the rig's and one the scene's. A second init with the same skeleton must not
  // add a third.
  EXPECT_EQ(rig.skeleton->getref(), 2);
  EXPECT_EQ(scene.size(), 1);
  scene.init(nullptr);
  EXPECT_EQ(scene.size(), 0);
  EXPECT_EQ(scene.skeleton(), nullptr);
  EXPECT_EQ(rig.skeleton->getref(), 1);
  // With no skeleton set, these calls only have to return; there is nothing left to check.
  scene.update();
  scene.set_visibility(1, 1, 1, 1);
  scene.set_axis_length(3.0f);
}
