/*
 * Builds and maintains the scene graph that draws a skeleton. init chooses a scale, then
 * initAtScale drops the old drawing, nests one group per joint reached from the root and fills the
 * groups with nodes at fixed positions. The later calls for posing, visibility and style find
 * their nodes by those positions, so the order used in buildJointNodes must match the lookups.
 * jointGroups is an index into the tree and holds no references of its own.
 */
#include "render/sk_scene.h"

#include "gm/gm_box.h"
#include "gm/gm_cylinder.h"
#include "gm/gm_lines.h"
#include "gm/gm_model.h"
#include "gm/gm_quat.h"
#include "gm/gm_sn_shape.h"
#include "gm/gm_sphere.h"
#include "gm/kcom_log.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_joint_quat.h"
#include "skeleton/sk_skeleton.h"

namespace {

// The drawing is built at a 175-unit (a person in centimetres) scale.
constexpr float kReferenceHeight = 175.0f;
// Joints without children end in a smaller sphere: at the default sizes and scale 1 its radius is
// 0.5 * 0.75 * 1.6 = 0.6, against 0.8 for the joint sphere.
constexpr float kEndSphereFactor = 0.75f;

GmMaterial whiteMaterial() {
  GmMaterial m;
  m.diffuse = GmColor::white;
  return m;
}

// The highlight of a marked or overridden piece of geometry.
GmMaterial markMaterial() {
  GmMaterial m;
  m.ambient = GmColor(51, 51, 51, 255);
  m.diffuse = GmColor::red;
  m.specular = GmColor::black;
  m.emission = GmColor::black;
  m.shininess = 0;
  return m;
}

// The joint's frame before posing, in its parent's coordinates: the pre-rotation, if the joint has
// a quat, with the offset as translation. The offset is set last so that it stands whatever
// get_mat wrote.
GmMat axisMatrix(const SkJoint* joint) {
  GmMat m;
  m.identity();
  if (joint->quat()) joint->quat()->prerot().get_mat(m);
  m.set_translation(joint->offset());
  return m;
}

bool part(int value, bool current) { return value < 0 ? current : value != 0; }

// Gives null for a missing group, a position out of range or a node of another type, so callers
// can pass on the result of a failed lookup without checking it first.
GmSnShapeBase* shapeAt(GmSnGroup* group, int pos) {
  if (!group || pos < 0 || pos >= group->size()) return nullptr;
  GmSn* n = group->get(pos);
  return n && n->type() == GmSn::TypeShape ? static_cast<GmSnShapeBase*>(n) : nullptr;
}

// The dynamic cast tells spheres from other shapes that may stand at the position; a null from
// shapeAt stays null.
GmSnShape<GmSphere>* sphereAt(GmSnGroup* group, int pos) {
  return dynamic_cast<GmSnShape<GmSphere>*>(shapeAt(group, pos));
}

GmSnShape<GmCylinder>* cylinderAt(GmSnGroup* group, int pos) {
  return dynamic_cast<GmSnShape<GmCylinder>*>(shapeAt(group, pos));
}

GmSnMatrix* matrixAt(GmSnGroup* group, int pos) {
  if (!group || pos < 0 || pos >= group->size()) return nullptr;
  GmSn* n = group->get(pos);
  return n && n->type() == GmSn::TypeMatrix ? static_cast<GmSnMatrix*>(n) : nullptr;
}

}  // namespace

SkScene::SkScene() = default;

SkScene::~SkScene() { release(); }

// The table is cleared along with the children, as its pointers would dangle once the groups are
// gone. The two unrefs return the references taken in initAtScale, and nulling the pointers lets
// release run again on an empty drawing.
void SkScene::release() {
  remove_all();
  jointGroups.clear();
  if (_axisLines) _axisLines->unref();
  _axisLines = nullptr;
  if (_skeleton) _skeleton->unref();
  _skeleton = nullptr;
}

GmSnGroup* SkScene::jointGroup(int joint) const {
  if (joint < 0 || size_t(joint) >= jointGroups.size()) return nullptr;
  return jointGroups[size_t(joint)];
}

// A group that never received its own nodes may hold fewer than four children; null tells callers
// to skip the joint.
GmSnGroup* SkScene::geometryGroup(int joint) const {
  GmSnGroup* g = jointGroup(joint);
  if (!g || g->size() < 4) return nullptr;
  GmSn* n = g->get(3);
  return n && n->type() == GmSn::TypeGroup ? static_cast<GmSnGroup*>(n) : nullptr;
}

GmSnShapeBase* SkScene::createSphere(float scale) {
  auto* sphere = new GmSnShape<GmSphere>;
  sphere->shape().radius = cylinderRadius * scale * sphereFactor;
  sphere->material(whiteMaterial());
  // The caller's reference. buildJointNodes drops it after adding the sphere, which leaves the
  // group as its holder.
  sphere->ref();
  return sphere;
}

void SkScene::buildJointGroups(SkJoint* joint) {
  if (joint->index() < 0) {
    LOG("Joint %s cannot be added to scene graph since joint index is %d", joint->name().c_str(), joint->index());
    return;
  }
  // The table can outgrow the skeleton's joint count: with five joints, an index of 7 lengthens it
  // to 8 slots, the unused ones null.
  if (size_t(joint->index()) >= jointGroups.size()) jointGroups.resize(size_t(joint->index()) + 1, nullptr);
  // A joint reached twice (a malformed tree) keeps its first group rather than nesting itself.
  if (jointGroups[size_t(joint->index())]) return;
  auto* group = new GmSnGroup;
  group->separator(true);
  jointGroups[size_t(joint->index())] = group;
  for (SkJoint* child : joint->children()) {
    buildJointGroups(child);
    GmSnGroup* childGroup = jointGroup(child->index());
    // A count of zero means that no parent has taken the group yet, so a joint listed under two
    // parents is nested only under the one that adds it first.
    if (childGroup && child->index() >= 0 && childGroup->getref() == 0) group->add(childGroup);
  }
}

// Puts the joint's own nodes at positions 0 to 3, ahead of the child groups that buildJointGroups
// has already added. The order matters for the transforms: the axis group is a separator and keeps
// its matrix to itself, while the matrix at 1 moves everything after it, the child joints
// included.
void SkScene::buildJointNodes(SkJoint* joint, GmSnGroup* group) {
  auto* axis = new GmSnGroup;
  axis->separator(true);
  axis->visible(false);
  axis->add(new GmSnMatrix(axisMatrix(joint)));
  // The same node goes into each joint's axis group, which lets set_axis_length change them all by
  // editing one shape.
  axis->add(_axisLines);
  group->add(axis, 0);

  group->add(new GmSnMatrix, 1);

  GmSnShapeBase* sphere = createSphere(sceneScale);
  group->add(sphere, 2);
  sphere->unref();

  auto* geometry = new GmSnGroup;
  geometry->add(new GmSnSharedShape<GmModel>(joint->visgeo()));
  auto* colgeo = new GmSnSharedShape<GmModel>(joint->colgeo());
  colgeo->visible(false);
  geometry->add(colgeo);
  if (joint->num_children() > 0) {
    for (SkJoint* child : joint->children()) {
      auto* bone = new GmSnShape<GmCylinder>;
      bone->shape().a = GmVec(0.0f, 0.0f, 0.0f);
      // Both ends are in this joint's frame, below its local matrix, so the bone follows the pose
      // without being rebuilt; only a changed child offset calls for a new end point.
      bone->shape().b = child->offset();
      bone->shape().radius = sceneScale * cylinderRadius;
      bone->material(whiteMaterial());
      geometry->add(bone);
    }
  } else {
    GmSnShapeBase* end = createSphere(sceneScale * kEndSphereFactor);
    geometry->add(end);
    end->unref();
  }
  group->add(geometry, 3);
}

// Height is measured along y: a skeleton 350 units tall gives 350 / 175 = 2, which doubles the
// radii and axis lines made by initAtScale. An empty or flat box falls back to defaultScale, so a
// measured scale is never 0.
float SkScene::scaleFor(SkSkeleton* skeleton, float defaultScale) {
  if (!skeleton) return defaultScale;
  const GmBox box = skeleton->getBoundingBox();
  const float height = box.empty() ? 0.0f : box.b.y - box.a.y;
  return height != 0.0f ? height / kReferenceHeight : defaultScale;
}

void SkScene::init(SkSkeleton* skeleton, float defaultScale) {
  // A skeleton without a root is not measured; defaultScale is passed on unchanged.
  const bool measured = skeleton && skeleton->root();
  initAtScale(skeleton, measured ? scaleFor(skeleton, defaultScale) : defaultScale);
}

void SkScene::initAtScale(SkSkeleton* skeleton, float scale) {
  if (skeleton) skeleton->ref();  // before the release, in case it is the one drawn now
  release();
  if (!skeleton) return;
  _skeleton = skeleton;
  jointGroups.assign(skeleton->joints().size(), nullptr);
  SkJoint* root = skeleton->root();
  // Without a root nothing is drawn, yet the skeleton stays referenced and skeleton() returns it.
  if (!root) return;
  buildJointGroups(root);
  GmSnGroup* rootGroup = jointGroup(root->index());
  if (!rootGroup) {
    LOG("Skeleton %s cannot be added to the scene.", skeleton->getName().c_str());
    return;
  }
  // Must be set before any node is made, since the axis lines and buildJointNodes take their sizes
  // from it.
  sceneScale = scale;

  auto* lines = new GmSnShape<GmLines>;
  lines->shape().push_axis(GmVec(0.0f, 0.0f, 0.0f), axisLength * sceneScale, 3, "xyz", false, nullptr);
  // Keeps the lines alive for set_axis_length independently of the joint groups; release gives
  // this reference back.
  lines->ref();
  _axisLines = lines;

  add(rootGroup);
  const std::vector<SkJoint*>& joints = skeleton->joints();
  for (size_t i = 0; i < joints.size(); i++) {
    SkJoint* joint = joints[i];
    GmSnGroup* group = joint && joint->index() >= 0 ? jointGroup(joint->index()) : nullptr;
    // Joints that cannot be reached from the root have no group and are left out of the drawing.
    if (group) buildJointNodes(joint, group);
  }
  // The local matrix nodes were created without a pose; this fills them in.
  update();
}

void SkScene::update(int joint) {
  if (!_skeleton || joint < 0 || size_t(joint) >= _skeleton->joints().size()) return;
  SkJoint* j = _skeleton->joints()[size_t(joint)];
  // The argument counts along the skeleton's list, while groups are filed under the joint's own
  // index, so the lookup goes through the joint. A null joint becomes -1, which finds no matrix,
  // and the function returns before j is used.
  GmSnMatrix* local = matrixAt(jointGroup(j ? j->index() : -1), 1);
  if (!local) return;
  j->update_lmat();
  local->set(j->lmat());
}

void SkScene::update() {
  if (!_skeleton) return;
  for (size_t i = 0; i < _skeleton->joints().size(); i++) update(int(i));
}

void SkScene::rebuild(int joint) {
  if (!_skeleton || joint < 0 || size_t(joint) >= _skeleton->joints().size()) return;
  SkJoint* j = _skeleton->joints()[size_t(joint)];
  GmSnGroup* group = jointGroup(j ? j->index() : -1);
  if (!group || group->size() < 4) return;
  // update() does not raise this flag; here the offset or pre-rotation behind the local matrix may
  // have changed, so it is raised before the matrix is brought up to date.
  j->set_lmat_changed();
  j->update_lmat();
  GmSn* axis = group->get(0);
  if (axis && axis->type() == GmSn::TypeGroup) {
    if (GmSnMatrix* m = matrixAt(static_cast<GmSnGroup*>(axis), 0)) m->set(axisMatrix(j));
  }
  if (GmSnMatrix* local = matrixAt(group, 1)) local->set(j->lmat());
  GmSnGroup* geometry = geometryGroup(j->index());
  if (!geometry) return;
  for (int k = 0; k < 2; k++) {
    if (GmSnShapeBase* s = shapeAt(geometry, k)) s->changed(true);
  }
  for (int k = 0; k < j->num_children(); k++) {
    // Bones follow the two models, so child 0 has its cylinder at position 2 and child 1 at 3.
    // Where there is no cylinder, as for a child added after init, the lookup gives null and the
    // child is skipped.
    if (GmSnShape<GmCylinder>* bone = cylinderAt(geometry, 2 + k)) {
      bone->shape().b = j->child(k)->offset();
      bone->changed(true);
    }
  }
}

void SkScene::rebuild() {
  if (!_skeleton) return;
  for (size_t i = 0; i < _skeleton->joints().size(); i++) rebuild(int(i));
}

void SkScene::set_visibility(int joint, int bones, int visgeo, int colgeo, int axis) {
  GmSnGroup* group = jointGroup(joint);
  if (!group || group->size() < 4) return;
  if (GmSn* a = group->get(0)) a->visible(part(axis, a->visible()));
  if (GmSnShapeBase* sphere = shapeAt(group, 2)) sphere->visible(part(bones, sphere->visible()));
  GmSnGroup* geometry = geometryGroup(joint);
  if (!geometry) return;
  for (int k = 0; k < geometry->size(); k++) {
    GmSn* n = geometry->get(k);
    // Position 0 is the visual model and 1 the collision model; the cylinders or end sphere from 2
    // on follow the same setting as the joint sphere.
    const int value = k == 0 ? visgeo : k == 1 ? colgeo : bones;
    n->visible(part(value, n->visible()));
  }
}

void SkScene::set_visibility(int bones, int visgeo, int colgeo, int axis) {
  for (size_t i = 0; i < jointGroups.size(); i++) set_visibility(int(i), bones, visgeo, colgeo, axis);
}

void SkScene::setJointRadius(int joint, float radius) {
  if (GmSnShape<GmSphere>* sphere = sphereAt(jointGroup(joint), 2)) {
    sphere->shape().radius = sphereFactor * radius * sceneScale;
    sphere->changed(true);
  }
}

void SkScene::setJointColor(int joint, const GmColor& color) {
  GmSnShapeBase* sphere = shapeAt(jointGroup(joint), 2);
  if (!sphere) return;
  // The new colour is what a later restore_material brings back as well.
  if (sphere->material_is_overriden()) sphere->restore_material();
  sphere->color(color);
  sphere->override_material(sphere->material());
}

void SkScene::set_skeleton_radius(float radius) {
  if (radius == cylinderRadius) return;
  cylinderRadius = radius;
  for (size_t i = 0; i < jointGroups.size(); i++) {
    // May be null for an unused index; sphereAt and geometryGroup both turn that into null.
    GmSnGroup* group = jointGroups[i];
    if (GmSnShape<GmSphere>* sphere = sphereAt(group, 2)) {
      sphere->shape().radius = sphereFactor * radius;
      sphere->changed(true);
    }
    GmSnGroup* geometry = geometryGroup(int(i));
    if (!geometry) continue;
    for (int k = 2; k < geometry->size(); k++) {
      if (GmSnShape<GmCylinder>* bone = cylinderAt(geometry, k)) {
        bone->shape().radius = radius;
        bone->changed(true);
      }
    }
  }
}

void SkScene::set_axis_length(float length) {
  if (length == axisLength || !_skeleton) return;
  axisLength = length;
  if (_skeleton->joints().empty() || !_axisLines) return;
  // The cast holds because initAtScale is the only place that sets a non-null _axisLines, and it
  // makes a GmLines shape.
  GmLines& lines = static_cast<GmSnShape<GmLines>*>(_axisLines)->shape();
  lines.init();
  lines.push_axis(GmVec(0.0f, 0.0f, 0.0f), length, 3, "xyz", false, nullptr);
  _axisLines->changed(true);
}

// Highlights both models and the bones or end sphere; the joint sphere lies outside the geometry
// group and keeps its material.
void SkScene::mark_geometry(int joint) {
  GmSnGroup* geometry = geometryGroup(joint);
  if (!geometry) return;
  for (int k = 0; k < geometry->size(); k++) {
    if (GmSnShapeBase* s = shapeAt(geometry, k)) s->override_material(markMaterial());
  }
}

// Restores every shape in the geometry groups, so highlights set through set_geometry_style end
// here too.
void SkScene::unmark_all_geometries() {
  for (size_t i = 0; i < jointGroups.size(); i++) {
    GmSnGroup* geometry = geometryGroup(int(i));
    if (!geometry) continue;
    for (int k = 0; k < geometry->size(); k++) {
      if (GmSnShapeBase* s = shapeAt(geometry, k)) s->restore_material();
    }
  }
}

void SkScene::set_geometry_style(int joint, GmModel* model, int renderMode, bool override, int alpha) {
  if (!_skeleton || !model || joint < 0 || size_t(joint) >= _skeleton->joints().size()) return;
  SkJoint* j = _skeleton->joints()[size_t(joint)];
  // The model pointer serves as the key: it must be the joint's own visual or collision geometry,
  // otherwise nothing changes. If both are the same model, the visual node is chosen.
  int pos = -1;
  if (model == j->visgeo()) pos = 0;
  else if (model == j->colgeo()) pos = 1;
  GmSnShapeBase* node = pos < 0 ? nullptr : shapeAt(geometryGroup(j->index()), pos);
  if (!node) return;
  if (renderMode == 0) {
    node->restore_render_mode();
  } else {
    node->override_render_mode(gmRenderMode(renderMode));
  }
  if (alpha >= 0) {
    // Capped before the cast, which would otherwise wrap 300 round to 44.
    const unsigned char a = (unsigned char)(alpha > 255 ? 255 : alpha);
    // Written into the model itself, so whatever else draws this model sees the new alpha, and
    // restoring the node's material does not undo it.
    for (GmMaterial& m : model->materials) m.diffuse.a = a;
    node->changed(true);
  }
  if (override) {
    GmMaterial m = markMaterial();
    // The highlight is a separate material with its own alpha, so the requested value has to be
    // set on it as well.
    if (alpha >= 0) m.diffuse.a = (unsigned char)(alpha > 255 ? 255 : alpha);
    node->override_material(m);
  } else {
    node->restore_material();
  }
}
