/*
 * Turns a triangle model into a Recast polygon mesh, loads that into Detour as a single tile, and
 * answers point, segment and path queries on the result. A build first checks the model, then runs
 * Recast's stages in a fixed order, since later stages read what earlier ones produced, and copies
 * the detail triangles out as a plain model. queryMeshPoint works on that copy, while
 * findNearestPoint, queryFloorHeight and findPath go through the Detour query and its filter.
 * Before the first build these report a miss or leave their output as it was. Path queries write
 * member buffers, so calls on one mesh must not overlap.
 */
#include "world/navigation_mesh.h"

#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourNavMeshBuilder.h>
#include <recastnavigation/DetourNavMeshQuery.h>
#include <recastnavigation/Recast.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#include "gm/gm_box.h"
#include "gm/gm_line.h"
#include "gm/gm_model.h"
#include "gm/kcom_log.h"

// The header stores the corridor as unsigned int without including Detour, and findPath hands that
// buffer straight to it; a Detour built with 64-bit polygon references has to stop the compile
// here.
static_assert(std::is_same<dtPolyRef, unsigned int>::value, "corridor buffer holds dtPolyRef");

namespace {

// Build settings, in world units.
constexpr float kCellSize = 0.1f;
constexpr float kCellHeight = 0.05f;
constexpr float kAgentHeight = 1.6f;
constexpr float kAgentRadius = 0.4f;
constexpr float kAgentMaxClimb = 0.3f;
constexpr float kAgentMaxSlope = 60.0f;
constexpr int kRegionMinSize = 8;
constexpr int kRegionMergeSize = 20;
constexpr bool kMonotonePartitioning = false;
constexpr float kEdgeMaxLength = 12.0f;
constexpr float kEdgeMaxError = 1.3f;
constexpr int kVertsPerPoly = 6;
constexpr float kDetailSampleDist = 2.0f;
constexpr float kDetailSampleMaxError = 0.3f;
// Caps the nodes one path search can open. A search that runs out of them yields a partial
// corridor, which findPath handles by moving the end point.
constexpr int kSearchNodes = 2048;
const float kPathExtents[3] = {2.0f, 4.0f, 2.0f};

// Recast's error lines go to the program log; its progress and timing lines are dropped.
class LoggingContext : public rcContext {
 public:
  LoggingContext() : rcContext(true) {}

 protected:
  void doLog(const rcLogCategory category, const char* message, const int length) override {
    if (category == RC_LOG_ERROR) LOG("%.*s", length, message);
  }
};

// Frees Recast's intermediate results however the build ends.
struct RecastParts {
  rcHeightfield* solid = nullptr;
  rcCompactHeightfield* chf = nullptr;
  rcContourSet* cset = nullptr;
  rcPolyMesh* pmesh = nullptr;
  rcPolyMeshDetail* dmesh = nullptr;
  ~RecastParts() {
    rcFreeHeightField(solid);
    rcFreeCompactHeightfield(chf);
    rcFreeContourSet(cset);
    rcFreePolyMesh(pmesh);
    rcFreePolyMeshDetail(dmesh);
  }
};

void toFloats(const GmVec& v, float* out) {
  out[0] = v.x;
  out[1] = v.y;
  out[2] = v.z;
}

bool finite(const GmVec& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

NavigationMesh::NavigationMesh()
    : _filter(new dtQueryFilter), _corridor(kMaxPathEntries), _straightPath(3 * kMaxPathEntries) {}

NavigationMesh::~NavigationMesh() { clear(); }

void NavigationMesh::clear() {
  // The query holds a pointer to the mesh, so it is freed first. Both pointers are reset because a
  // build may stop before it makes new ones.
  dtFreeNavMeshQuery(_query);
  _query = nullptr;
  dtFreeNavMesh(_detourMesh);
  _detourMesh = nullptr;
  _walkableMesh.reset();
  _rawMesh.reset();
}

int NavigationMesh::maxEdgeLengthCells() {
  // The quotient in double precision of the float cell size, truncated: 119, not 120.
  return static_cast<int>(kEdgeMaxLength / static_cast<double>(kCellSize));
}

bool NavigationMesh::buildNavigationMesh(const GmModel& model) {
  if (model.vertices.empty() || model.faces.empty()) {
    LOG("buildNavigation: The number of vertices or faces is zero.");
    return false;
  }
  // Recast would rasterize NaN or out-of-range corners into memory it does not own.
  const int vertexCount = static_cast<int>(model.vertices.size());
  for (const GmVec& v : model.vertices)
    if (!finite(v)) {
      LOG("buildNavigation: The model has a vertex that is not a finite number.");
      return false;
    }
  for (const GmModel::Face& f : model.faces)
    if (f.a < 0 || f.b < 0 || f.c < 0 || f.a >= vertexCount || f.b >= vertexCount || f.c >= vertexCount) {
      LOG("buildNavigation: The model has a face whose corners are not among its vertices.");
      return false;
    }
  if (model.vertices.size() > static_cast<size_t>(std::numeric_limits<int>::max() / 3) ||
      model.faces.size() > static_cast<size_t>(std::numeric_limits<int>::max() / 3)) {
    LOG("buildNavigation: The model is too large.");
    return false;
  }


  rcConfig config;
  std::memset(&config, 0, sizeof(config));
  config.cs = kCellSize;
  config.ch = kCellHeight;
  config.walkableSlopeAngle = kAgentMaxSlope;
  // Recast wants these in cells: height 1.6 / 0.05 = 32, climb 0.3 / 0.05 = 6, radius 0.4 / 0.1 =
  // 4. Height and radius round up and climb rounds down, so with other settings rounding errs
  // towards a larger, less able agent.
  config.walkableHeight = static_cast<int>(std::ceil(kAgentHeight / kCellHeight));
  config.walkableClimb = static_cast<int>(std::floor(kAgentMaxClimb / kCellHeight));
  config.walkableRadius = static_cast<int>(std::ceil(kAgentRadius / kCellSize));
  config.maxEdgeLen = maxEdgeLengthCells();
  config.maxSimplificationError = kEdgeMaxError;
  // Areas count cells: isolated regions under 8 * 8 = 64 are dropped, and regions under 20 * 20 =
  // 400 are merged into a neighbour where possible.
  config.minRegionArea = kRegionMinSize * kRegionMinSize;
  config.mergeRegionArea = kRegionMergeSize * kRegionMergeSize;
  config.maxVertsPerPoly = kVertsPerPoly;
  config.detailSampleDist = kDetailSampleDist < 0.9f ? 0.0f : kCellSize * kDetailSampleDist;
  config.detailSampleMaxError = kCellHeight * kDetailSampleMaxError;

  GmBox bounds;
  model.get_bounding_box(bounds);
  toFloats(bounds.a, config.bmin);
  toFloats(bounds.b, config.bmax);
  // Counted in double so that huge bounds cannot overflow the cell count before the check.
  const double columns = (double(config.bmax[0]) - config.bmin[0]) / config.cs + 0.5;
  const double rows = (double(config.bmax[2]) - config.bmin[2]) / config.cs + 0.5;
  // Adding 0.5 mirrors the rounding in rcCalcGridSize: a floor 10 units wide gives about 100.5,
  // hence 100 cells, and a value below 4097 truncates to 4096 at most. The test is a negated
  // conjunction so that NaN, which fails every comparison, is refused too.
  if (!(columns >= 1.0 && rows >= 1.0 && columns < kMaxCellsPerSide + 1 && rows < kMaxCellsPerSide + 1)) {
    LOG("buildNavigation: The model's floor spans %.0f x %.0f cells; it must span 1 to %d a side.",
        columns, rows, kMaxCellsPerSide);
    LOG("buildNavigation: Could not create solid heightfield.");
    return false;
  }
  rcCalcGridSize(config.bmin, config.bmax, config.cs, &config.width, &config.height);

  // Refused models leave the last build in place; from here on the build replaces it.
  clear();
  _rawMesh.reset(new GmModel(model));
  LoggingContext context;

  RecastParts parts;
  parts.solid = rcAllocHeightfield();
  if (!parts.solid) {
    LOG("buildNavigation: Out of memory 'solid'.");
    return false;
  }
  if (!rcCreateHeightfield(&context, *parts.solid, config.width, config.height, config.bmin, config.bmax,
                           config.cs, config.ch)) {
    LOG("buildNavigation: Could not create solid heightfield.");
    return false;
  }

  std::vector<float> vertices(3 * model.vertices.size());
  for (size_t i = 0; i < model.vertices.size(); i++) toFloats(model.vertices[i], &vertices[3 * i]);
  std::vector<int> triangles(3 * model.faces.size());
  for (size_t i = 0; i < model.faces.size(); i++) {
    triangles[3 * i] = model.faces[i].a;
    triangles[3 * i + 1] = model.faces[i].b;
    triangles[3 * i + 2] = model.faces[i].c;
  }
  const int triangleCount = static_cast<int>(model.faces.size());
  // Area 0 is Recast's unwalkable one. Marking raises it for triangles whose normal points up
  // within 60 degrees of vertical, so a floor wound the other way stays unwalkable. Triangles left
  // at 0 are still rasterized and act as obstacles.
  std::vector<unsigned char> areas(model.faces.size(), 0);

  rcMarkWalkableTriangles(&context, config.walkableSlopeAngle, vertices.data(), vertexCount,
                          triangles.data(), triangleCount, areas.data());
  if (!rcRasterizeTriangles(&context, vertices.data(), vertexCount, triangles.data(), areas.data(),
                            triangleCount, *parts.solid, config.walkableClimb)) {
    context.log(RC_LOG_ERROR, "buildNavigation: Could not rasterize triangles.");
    return false;
  }
  // This filter comes first because it can make unwalkable spans walkable, such as a low kerb
  // within the climb height, while the next two take ledges and low ceilings away. Run last, it
  // could bring back spans they had removed.
  rcFilterLowHangingWalkableObstacles(&context, config.walkableClimb, *parts.solid);
  rcFilterLedgeSpans(&context, config.walkableHeight, config.walkableClimb, *parts.solid);
  rcFilterWalkableLowHeightSpans(&context, config.walkableHeight, *parts.solid);

  parts.chf = rcAllocCompactHeightfield();
  if (!parts.chf) {
    context.log(RC_LOG_ERROR, "buildNavigation: Out of memory 'chf'.");
    return false;
  }
  if (!rcBuildCompactHeightfield(&context, config.walkableHeight, config.walkableClimb, *parts.solid,
                                 *parts.chf)) {
    context.log(RC_LOG_ERROR, "buildNavigation: Could not build compact data.");
    return false;
  }
  // The later stages read the compact field instead, so the voxel field is released early; the
  // null keeps RecastParts from freeing it again.
  rcFreeHeightField(parts.solid);
  parts.solid = nullptr;
  // Pulling the walkable area in by the agent's radius lets the later queries treat the agent as a
  // point.
  if (!rcErodeWalkableArea(&context, config.walkableRadius, *parts.chf)) {
    context.log(RC_LOG_ERROR, "buildNavigation: Could not erode.");
    return false;
  }
  if (kMonotonePartitioning) {
    if (!rcBuildRegionsMonotone(&context, *parts.chf, 0, config.minRegionArea, config.mergeRegionArea)) {
      context.log(RC_LOG_ERROR, "buildNavigation: Could not build regions.");
      return false;
    }
  } else {
    // rcBuildRegions grows its regions from the distance field, so the field has to be built
    // first; the monotone branch needs none.
    if (!rcBuildDistanceField(&context, *parts.chf)) {
      context.log(RC_LOG_ERROR, "buildNavigation: Could not build distance field.");
      return false;
    }
    if (!rcBuildRegions(&context, *parts.chf, 0, config.minRegionArea, config.mergeRegionArea)) {
      context.log(RC_LOG_ERROR, "buildNavigation: Could not build regions.");
      return false;
    }
  }

  parts.cset = rcAllocContourSet();
  if (!parts.cset) {
    context.log(RC_LOG_ERROR, "buildNavigation: Out of memory 'cset'.");
    return false;
  }
  if (!rcBuildContours(&context, *parts.chf, config.maxSimplificationError, config.maxEdgeLen, *parts.cset)) {
    context.log(RC_LOG_ERROR, "buildNavigation: Could not create contours.");
    return false;
  }
  parts.pmesh = rcAllocPolyMesh();
  if (!parts.pmesh) {
    context.log(RC_LOG_ERROR, "buildNavigation: Out of memory 'pmesh'.");
    return false;
  }
  if (!rcBuildPolyMesh(&context, *parts.cset, config.maxVertsPerPoly, *parts.pmesh)) {
    context.log(RC_LOG_ERROR, "buildNavigation: Could not triangulate contours.");
    return false;
  }
  parts.dmesh = rcAllocPolyMeshDetail();
  if (!parts.dmesh) {
    context.log(RC_LOG_ERROR, "buildNavigation: Out of memory 'pmdtl'.");
    return false;
  }
  if (!rcBuildPolyMeshDetail(&context, *parts.pmesh, *parts.chf, config.detailSampleDist,
                             config.detailSampleMaxError, *parts.dmesh)) {
    context.log(RC_LOG_ERROR, "buildNavigation: Could not build detail mesh.");
    return false;
  }

  const rcPolyMeshDetail& detail = *parts.dmesh;
  _walkableMesh.reset(new GmModel);
  _walkableMesh->vertices.reserve(detail.nverts);
  for (int i = 0; i < detail.nverts; i++)
    _walkableMesh->vertices.emplace_back(detail.verts[3 * i], detail.verts[3 * i + 1], detail.verts[3 * i + 2]);
  for (int m = 0; m < detail.nmeshes; m++) {
    // A sub-mesh record is first vertex, vertex count, first triangle, triangle count, and a
    // triangle's first three bytes index vertices within its sub-mesh. With a record of 10, 5, 6,
    // 3, triangles 6 to 8 are read, and bytes 0, 2, 4 become the face 10, 12, 14.
    const unsigned int* sub = &detail.meshes[4 * m];
    for (unsigned int t = 0; t < sub[3]; t++) {
      const unsigned char* tri = &detail.tris[4 * (sub[2] + t)];
      _walkableMesh->faces.emplace_back(int(sub[0] + tri[0]), int(sub[0] + tri[1]), int(sub[0] + tri[2]));
    }
  }
  _walkableMesh->computeNormals();

  rcPolyMesh& polygons = *parts.pmesh;
  // The default dtQueryFilter accepts a polygon only when one of its flag bits is set, so with
  // flags of 0 no query would find anything.
  for (int i = 0; i < polygons.npolys; i++) polygons.flags[i] = 1;
  // Detour cannot make a tile without polygons: a floor too small for the agent.
  if (polygons.npolys == 0) {
    LOG("buildNavigation: No walkable area is left for an agent of radius %g and height %g.",
        kAgentRadius, kAgentHeight);
    return false;
  }

  dtNavMeshCreateParams params;
  std::memset(&params, 0, sizeof(params));
  params.verts = polygons.verts;
  params.vertCount = polygons.nverts;
  params.polys = polygons.polys;
  params.polyAreas = polygons.areas;
  params.polyFlags = polygons.flags;
  params.polyCount = polygons.npolys;
  params.nvp = polygons.nvp;
  params.detailMeshes = detail.meshes;
  params.detailVerts = detail.verts;
  params.detailVertsCount = detail.nverts;
  params.detailTris = detail.tris;
  params.detailTriCount = detail.ntris;
  // Detour takes the agent's size in world units, unlike the cell counts given to Recast above.
  params.walkableHeight = kAgentHeight;
  params.walkableRadius = kAgentRadius;
  params.walkableClimb = kAgentMaxClimb;
  rcVcopy(params.bmin, polygons.bmin);
  rcVcopy(params.bmax, polygons.bmax);
  params.cs = config.cs;
  params.ch = config.ch;
  params.buildBvTree = false;

  unsigned char* data = nullptr;
  int dataSize = 0;
  if (!dtCreateNavMeshData(&params, &data, &dataSize)) {
    context.log(RC_LOG_ERROR, "Could not build Detour navmesh.");
    return false;
  }
  _detourMesh = dtAllocNavMesh();
  if (!_detourMesh) {
    dtFree(data);
    context.log(RC_LOG_ERROR, "Could not create Detour navmesh");
    return false;
  }
  // With DT_TILE_FREE_DATA the mesh takes over the block once init succeeds and frees it with the
  // tile; after a failed init the block still has to be freed here.
  if (dtStatusFailed(_detourMesh->init(data, dataSize, DT_TILE_FREE_DATA))) {
    dtFree(data);
    context.log(RC_LOG_ERROR, "Could not init Detour navmesh");
    return false;
  }
  _query = dtAllocNavMeshQuery();
  if (!_query || dtStatusFailed(_query->init(_detourMesh, kSearchNodes))) {
    context.log(RC_LOG_ERROR, "Could not init Detour navmesh query");
    return false;
  }
  return true;
}

bool NavigationMesh::findNearestPoint(const GmVec& center, const GmVec& extents, GmVec& nearest) {
  if (!_query) return false;
  float c[3], e[3], point[3];
  toFloats(center, c);
  toFloats(extents, e);
  dtPolyRef polygon = 0;
  // A search box without a polygon is no failure to Detour, which then gives reference 0, so both
  // are tested. On false, nearest keeps its old value.
  if (dtStatusFailed(_query->findNearestPoly(c, e, _filter.get(), &polygon, point)) || !polygon) return false;
  nearest.set(point[0], point[1], point[2]);
  return true;
}

float NavigationMesh::queryFloorHeight(const GmVec& point, const GmVec& extents) {
  GmVec nearest;
  return findNearestPoint(point, extents, nearest) ? nearest.y : point.y;
}

GmVec NavigationMesh::queryMeshPoint(const GmVec& a, const GmVec& b) {
  const GmVec miss(0.0f, 0.0f, 0.0f);
  if (!_walkableMesh) return miss;
  // The line test alone would also report hits beyond the segment's ends.
  const GmLine line(a, b);
  float best = std::numeric_limits<float>::infinity();
  GmVec hit = miss;
  const std::vector<GmVec>& v = _walkableMesh->vertices;
  for (const GmModel::Face& f : _walkableMesh->faces) {
    float t, u, w;
    // The parameter t is 0 at one end of the segment, a, and 1 at the other, so keeping the
    // smallest finds the hit nearest to a; at equal t the earlier face wins.
    if (!line.intersects_triangle(v[f.a], v[f.b], v[f.c], t, u, w) || t < 0.0f || t > 1.0f || t >= best)
      continue;
    best = t;
    // The second and third corners weigh u and w and the first gets the rest: u = w = 0.25 leaves
    // 0.5 for the first corner.
    hit = v[f.a] * (1.0f - u - w) + v[f.b] * u + v[f.c] * w;
  }
  return hit;
}

void NavigationMesh::findPath(const GmVec& start, const GmVec& end, std::vector<GmVec>& path) {
  if (!_query) return;
  float s[3], t[3], nearestStart[3], nearestEnd[3];
  toFloats(start, s);
  toFloats(end, t);
  dtPolyRef startPolygon = 0, endPolygon = 0;
  _query->findNearestPoly(s, kPathExtents, _filter.get(), &startPolygon, nearestStart);
  _query->findNearestPoly(t, kPathExtents, _filter.get(), &endPolygon, nearestEnd);
  // Returning here or on an empty corridor leaves path as the caller passed it; it is cleared only
  // after a corridor was found.
  if (!startPolygon || !endPolygon) return;

  int corridorLength = 0;
  _query->findPath(startPolygon, endPolygon, s, t, _filter.get(), _corridor.data(), &corridorLength,
                   kMaxPathEntries);
  if (corridorLength <= 0) return;

  float e[3] = {t[0], t[1], t[2]};
  // The corridor stops short when the end cannot be reached or when the 255 entries or the search
  // nodes run out. The target then moves to the point of the last kept polygon closest to the
  // wanted end, so the path stops on the mesh there.
  if (_corridor[corridorLength - 1] != endPolygon)
    _query->closestPointOnPoly(_corridor[corridorLength - 1], t, e, nullptr);

  int pointCount = 0;
  _query->findStraightPath(s, e, _corridor.data(), corridorLength, _straightPath.data(), nullptr, nullptr,
                           &pointCount, kMaxPathEntries);
  path.clear();
  for (int i = 0; i < pointCount; i++)
    path.emplace_back(_straightPath[3 * i], _straightPath[3 * i + 1], _straightPath[3 * i + 2]);
}
