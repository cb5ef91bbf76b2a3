#pragma once

#include <vector>

#include "avatera_export.h"
#include "gm/gm_vec.h"

class GmModel;

// The scene's navigation mesh as the scene sees it. The navigation subsystem, a layer above
// the scene, implements it and installs its factory on the scene
// (AvScene::setNavigationMeshFactory). The defaults answer as a mesh that was never built.
class AVATERA_API AvNavigationMesh {
 public:
  virtual ~AvNavigationMesh() = default;

  // Builds the walkable mesh from the triangles of an OBJ model; false, after a log line, when
  // no mesh could be built from them.
  virtual bool buildNavigationMesh(const GmModel& model) = 0;
  // The point of the mesh nearest to center among the polygons within the half extents, of
  // any polygon kind; false when there is none.
  virtual bool findNearestPoint(const GmVec& center, const GmVec& extents, GmVec& nearest) = 0;
  // The height of that nearest point; the point's own y when there is none.
  virtual float queryFloorHeight(const GmVec& point, const GmVec& extents) {
    GmVec nearest;
    return findNearestPoint(point, extents, nearest) ? nearest.y : point.y;
  }
  // The walkable surface's first hit along the segment from a to b; (0, 0, 0) on a miss.
  virtual GmVec queryMeshPoint(const GmVec&, const GmVec&) { return GmVec(0.0f, 0.0f, 0.0f); }
  // The corner points of a walkable path from start to end (start first); the path is left as
  // it was when either end is off the mesh or no corridor joins them.
  virtual void findPath(const GmVec&, const GmVec&, std::vector<GmVec>&) {}
  // The model the mesh was built from, and the walkable surface as triangles; null before a
  // build.
  virtual GmModel* getRawMesh() const { return nullptr; }
  virtual GmModel* getNavigationMesh() const { return nullptr; }
};
