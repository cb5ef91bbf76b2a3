#pragma once

#include "avatera_export.h"

class GmModel;
class GmVec;

// The scene's navigation mesh as the scene sees it. The navigation subsystem, a layer above
// the scene, implements it and installs its factory on the scene
// (AvScene::setNavigationMeshFactory).
class AVATERA_API AvNavigationMesh {
 public:
  virtual ~AvNavigationMesh() = default;

  // Builds the walkable mesh from the triangles of an OBJ model; false, after a log line, when
  // no mesh could be built from them.
  virtual bool buildNavigationMesh(const GmModel& model) = 0;
  // The point of the mesh nearest to center among the polygons within the half extents, of
  // any polygon kind; false when there is none.
  virtual bool findNearestPoint(const GmVec& center, const GmVec& extents, GmVec& nearest) = 0;
};
