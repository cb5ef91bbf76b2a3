#pragma once

#include <memory>
#include <vector>

#include "avatera_export.h"
#include "gm/gm_vec.h"
#include "scene/av_navigation_mesh.h"

class GmModel;
class dtNavMesh;
class dtNavMeshQuery;
class dtQueryFilter;

// A navigation mesh built with Recast from a triangle model of the walkable world, as one
// Detour tile, with fixed settings for a 1.6 m tall agent of radius 0.4 m. It answers the floor
// height under a point, the walkable surface hit by a segment and straight paths between two
// points. A second build frees the first; the query buffers are this mesh's own, so a path
// query allocates nothing but the output list's growth.
class AVATERA_API NavigationMesh : public AvNavigationMesh {
 public:
  // Grids beyond this many cells a side are refused (Recast keeps a column per cell).
  static constexpr int kMaxCellsPerSide = 4096;
  // Corridor polygons and straight-path points kept by one query.
  static constexpr int kMaxPathEntries = 255;

  NavigationMesh();
  ~NavigationMesh() override;
  NavigationMesh(const NavigationMesh&) = delete;
  NavigationMesh& operator=(const NavigationMesh&) = delete;

  bool buildNavigationMesh(const GmModel& model) override;
  bool findNearestPoint(const GmVec& center, const GmVec& extents, GmVec& nearest) override;
  float queryFloorHeight(const GmVec& point, const GmVec& extents) override;
  GmVec queryMeshPoint(const GmVec& a, const GmVec& b) override;
  void findPath(const GmVec& start, const GmVec& end, std::vector<GmVec>& path) override;
  GmModel* getRawMesh() const override { return _rawMesh.get(); }
  GmModel* getNavigationMesh() const override { return _walkableMesh.get(); }

  // The maximum edge length, in cells, handed to Recast by every build.
  static int maxEdgeLengthCells();

  static AvNavigationMesh* create() { return new NavigationMesh; }

 private:
  void clear();

  std::unique_ptr<GmModel> _rawMesh;
  std::unique_ptr<GmModel> _walkableMesh;
  dtNavMesh* _detourMesh = nullptr;
  dtNavMeshQuery* _query = nullptr;
  std::unique_ptr<dtQueryFilter> _filter;
  std::vector<unsigned int> _corridor;
  std::vector<float> _straightPath;
};
