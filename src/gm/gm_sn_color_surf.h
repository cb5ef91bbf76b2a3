#pragma once

#include <vector>

#include "avatera_export.h"
#include "gm/gm_sn_shape_base.h"
#include "gm/gm_vec.h"

class GmModel;

// A scene-graph node drawing a triangle mesh with one colour per vertex: the diffuse colour of
// the material of the same index. Beside the mesh it keeps each vertex's neighbours, so that a
// colouring can compare a vertex with its surroundings, and a scale the viewer applies.
class AVATERA_API GmSnColorSurf : public GmSnShapeBase {
 public:
  static const char* class_name() { return "GmSnColorSurf"; }

  // With an empty model of its own.
  GmSnColorSurf();
  ~GmSnColorSurf() override;

  void get_bounding_box(GmBox& box) const override;

  GmModel& model() { return *_model; }
  const GmModel& cmodel() const { return *_model; }
  // Shares m (a new empty model when null); marks the node changed.
  void model(GmModel* m);
  const GmModel& model() const { return *_model; }
  // Vertex indices of the neighbours of each vertex.
  std::vector<std::vector<int>>& neighbours() { return _neighbours; }
  const std::vector<std::vector<int>>& neighbours() const { return _neighbours; }
  const GmVec& scale() const { return _scale; }
  void scale(const GmVec& s) { _scale = s; }

 private:
  GmModel* _model;
  std::vector<std::vector<int>> _neighbours;
  GmVec _scale{1.0f, 1.0f, 1.0f};
};
