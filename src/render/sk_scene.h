#pragma once

#include <vector>

#include "avatera_export.h"
#include "gm/gm_color.h"
#include "gm/gm_sn.h"
#include "gm/gm_sn_shape_base.h"

class GmModel;
class SkJoint;
class SkSkeleton;

// The drawing of a skeleton: one separator group per joint, nested like the joints, each
// holding [0] a hidden axis group (its matrix, then the axis lines all joints share), [1] the
// joint's local matrix, [2] the joint sphere and [3] the geometry group ([0] visual geometry,
// [1] hidden collision geometry, then one bone cylinder per child or an end sphere), followed
// by the groups of the joint's children. Shapes are made once by init; update only copies
// local matrices, so a host calls it every frame after posing.
class AVATERA_API SkScene : public GmSnGroup {
 public:
  SkScene();
  ~SkScene() override;

  // Rebuilds everything for skeleton (one reference held); null leaves the drawing empty.
  // defaultScale sizes the drawing when the skeleton has no height.
  void init(SkSkeleton* skeleton, float defaultScale = 1.0f);
  // init at a scale measured before (scaleFor), for a drawing built later than its skeleton
  // was handed over.
  void initAtScale(SkSkeleton* skeleton, float scale);
  // The scale init gives skeleton as it stands now: its height against the reference height,
  // or defaultScale without a height.
  static float scaleFor(SkSkeleton* skeleton, float defaultScale);
  void update();
  void update(int joint);
  // After offsets or pre-rotations change: axis matrices, bone ends and geometry nodes too.
  void rebuild();
  void rebuild(int joint);

  // Each part: -1 leaves it, 0 hides, anything else shows.
  void set_visibility(int bones, int visgeo, int colgeo, int axis);
  void set_visibility(int joint, int bones, int visgeo, int colgeo, int axis);
  void setJointRadius(int joint, float radius);
  void setJointColor(int joint, const GmColor& color);
  void set_skeleton_radius(float radius);
  void set_axis_length(float length);
  void mark_geometry(int joint);
  void unmark_all_geometries();
  // renderMode 0 restores the saved mode; alpha < 0 leaves the model's alphas.
  void set_geometry_style(int joint, GmModel* model, int renderMode, bool override, int alpha);
  void get_defaults(float& radius, float& length) const {
    radius = cylinderRadius;
    length = axisLength;
  }
  // A white sphere at the origin, one reference held for the caller.
  GmSnShapeBase* createSphere(float scale);

  SkSkeleton* skeleton() const { return _skeleton; }
  float scale() const { return sceneScale; }
  // The group of a joint by index; null for an index outside the drawing or a joint left out.
  GmSnGroup* jointGroup(int joint) const;

  std::vector<GmSnGroup*> jointGroups;
  float cylinderRadius = 0.5f;
  float sphereFactor = 1.6f;
  float axisLength = 1.8f;
  float sceneScale = 1.0f;

 private:
  void buildJointGroups(SkJoint* joint);
  void buildJointNodes(SkJoint* joint, GmSnGroup* group);
  GmSnGroup* geometryGroup(int joint) const;
  void release();

  SkSkeleton* _skeleton = nullptr;
  GmSnShapeBase* _axisLines = nullptr;
};
