// The diagnostic drawings of a blend: parameter surfaces coloured by how smooth or how exact the
// weights are, and plots of its motions. They are built as data (scene-graph shapes in the
// blend's lists) for the host's viewer to draw.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "gm/gm.h"
#include "gm/gm_lines.h"
#include "gm/gm_model.h"
#include "gm/gm_sn_color_surf.h"
#include "gm/gm_sn_shape.h"
#include "gm/kcom_log.h"
#include "skeleton/av_asset_manager.h"
#include "skeleton/av_motion.h"
#include "skeleton/av_scene_services.h"
#include "skeleton/av_skeleton.h"
#include "skeleton/sk_joint.h"
#include "synthesis/av_animation_blend.h"

namespace {

// Beyond this many vertices in one call a surface is no longer a diagnostic but a memory
// exhaustion: a resolution of 4096 on a single surface.
const int64_t kMaxSurfaceVertices = int64_t(1) << 24;
// Poses of one plot, and samples of one joint trajectory, beyond which the call is refused
// rather than filling memory (a trajectory of 10^6 samples covers over four hours).
const unsigned kMaxPlotPoses = 10000;
const int64_t kMaxTrajectorySamples = 1000000;
// The trajectory is sampled at 60 Hz.
const double kTrajectoryStep = 0.016667;
const float kPi = 3.1415927f;
// Joints of the face and the fingers clutter a plot of the body.
const char* const kExcludedJointWords[] = {"face", "brow",  "eye",   "nose",   "lid",
                                           "jaw",  "tongue", "lip",  "cheek",  "finger",
                                           "thumb", "index", "middle", "pinky", "ring"};

bool excludedByName(const std::string& name) {
  // One matching word is enough to leave a joint out, wherever gm_contains finds it in the name.
  for (const char* word : kExcludedJointWords)
    if (gm_contains(name.c_str(), word)) return true;
  return false;
}

// The material every surface vertex starts from: the usual dim ambient and light diffuse.
GmMaterial surfaceMaterial() { return GmMaterial(); }

// A grid surface of n x n vertices whose vertex (row, column) is vertex(row, column): faces,
// one material per vertex hued by its row, and the neighbour lists.
template <class VertexAt>
GmSnColorSurf* gridSurface(int n, VertexAt vertex) {
  // The surface is handed back without a reference taken; createErrorSurfaces adds one through its
  // keep helper when it stores the surface.
  auto* surface = new GmSnColorSurf;
  GmModel& model = surface->model();
  model.init();
  // A slice is an open sheet that may be looked at from either side, so back faces must be drawn
  // too.
  model.culling = false;
  const size_t count = size_t(n) * size_t(n);
  model.vertices.reserve(count);
  model.materials.reserve(count);
  for (int i = 0; i < n; i++) {
    GmMaterial material = surfaceMaterial();
    // Dividing by n keeps the hue below 1: four rows get 0, 0.25, 0.5 and 0.75. These colours last
    // until colourByValue replaces them.
    material.diffuse = GmColor::interphue(float(i) / float(n));
    material.diffuse.a = 255;
    for (int j = 0; j < n; j++) {
      model.vertices.push_back(vertex(i, j));
      model.materials.push_back(material);
    }
  }
  // A grid of one vertex has no cells, so it ends up with a vertex and no faces.
  model.faces.reserve(size_t(std::max(0, n - 1)) * size_t(std::max(0, n - 1)) * 2);
  for (int r = 0; r + 1 < n; r++)
    for (int c = 0; c + 1 < n; c++) {
      // Vertices are numbered row by row, and each cell is split along the diagonal from v to v +
      // n + 1. With n = 3, row 0 and column 1, v is 1 and the triangles are {1, 2, 5} and {1, 5,
      // 4}.
      const int v = r * n + c;
      model.faces.push_back({v, v + 1, v + n + 1});
      model.faces.push_back({v, v + n + 1, v + n});
    }
  std::vector<std::vector<int>>& neighbours = surface->neighbours();
  neighbours.assign(count, {});
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) {
      // Collects up to eight surrounding vertices, diagonals included, skipping the vertex itself
      // and whatever falls off the grid. With n = 3, vertex 0 gets {1, 3, 4} and the centre vertex
      // 4 gets all the others. updateSmoothSurface averages over these lists.
      std::vector<int>& list = neighbours[size_t(i * n + j)];
      for (int di = -1; di <= 1; di++)
        for (int dj = -1; dj <= 1; dj++) {
          const int r = i + di, c = j + dj;
          if ((di == 0 && dj == 0) || r < 0 || c < 0 || r >= n || c >= n) continue;
          list.push_back(r * n + c);
        }
    }
  surface->scale(GmVec(1.0f, 1.0f, 1.0f));
  surface->changed(true);
  return surface;
}

bool surfaceResolutionUsable(int resolution, int64_t surfaces, const char* operation) {
  if (resolution < 1) {
    LOG("%s(): resolution %d is below 1, no surface built", operation, resolution);
    return false;
  }
  // The limit covers all surfaces of the call together, and the product is formed in 64 bits
  // because int would overflow. One surface may have resolution 4096, but two may have at most
  // 2896 each.
  if (int64_t(resolution) * resolution * surfaces > kMaxSurfaceVertices) {
    LOG("%s(): %lld surfaces of resolution %d exceed %lld vertices, no surface built", operation,
        static_cast<long long>(surfaces), resolution, static_cast<long long>(kMaxSurfaceVertices));
    return false;
  }
  return true;
}

// Recolours the surface's vertices by value / largest value on the hue ramp, translucent.
void colourByValue(GmSnColorSurf* surface, const std::vector<float>& values) {
  // Starting just above zero keeps the division below defined when all values are zero; they then
  // all get hue 0.
  float largest = 1e-30f;
  for (float v : values) largest = std::max(largest, v);
  std::vector<GmMaterial>& materials = surface->model().materials;
  // Grows the list when needed but never shrinks it, so materials[i] below exists for each value.
  if (materials.size() < values.size()) materials.resize(values.size(), surfaceMaterial());
  for (size_t i = 0; i < values.size(); i++) {
    GmMaterial material = surfaceMaterial();
    // The scale is relative to this surface's own maximum: values 0, 1 and 4 become hues 0, 0.25
    // and 1. Equal colours on two surfaces therefore need not mean equal values; the logged
    // averages are what can be compared.
    material.diffuse = GmColor::interphue(std::min(1.0f, values[i] / largest));
    material.diffuse.a = 160;
    materials[i] = material;
  }
  surface->changed(true);
}

float mean(const std::vector<float>& values) {
  if (values.empty()) return 0.0f;
  // Summed in double, since a surface may hold millions of small values and a float sum would lose
  // the late ones.
  double sum = 0.0;
  for (float v : values) sum += double(v);
  return float(sum / double(values.size()));
}

// The running hue of a plot operation's random colours: 0, 0.1, ... up to 1, then 0 again.
// Counted in tenths, so that the steps land on 1 instead of just past it.
GmColor nextHue(int& tenths) {
  // The counter passes through 0 to 10, so eleven hues are handed out before the cycle restarts.
  const GmColor color = GmColor::interphue(float(tenths) / 10.0f);
  if (++tenths > 10) tenths = 0;
  return color;
}

// One counter per plot operation, shared by all blends. Clearing the plots does not reset them, so
// the next random colour goes on from the last one used.
int g_plotMotionHue = 0;
int g_plotFrameHue = 0;
int g_trajectoryHue = 0;

// Reads the joint's global matrix, so it is only meaningful after pose() has brought the matrices
// up to date.
GmVec jointPosition(const SkJoint* joint) { return joint->gmat().get_translation(); }

GmSnShape<GmLines>* newLines() {
  auto* shape = new GmSnShape<GmLines>;
  // This reference belongs to the list the caller puts the shape in; releaseAll drops it again.
  shape->ref();
  return shape;
}

void releaseAll(AvAnimationBlend::LinesList& list) {
  for (GmSnShape<GmLines>* shape : list) shape->unref();
  list.clear();
}

// The angle is in radians. The rotation is set first and the offset written after it, so a plot
// turns about its own origin and is then moved to the offset.
GmMat yRotationAt(const GmVec& offset, float angle) {
  GmMat m;
  m.roty(angle);
  m.set_translation(offset);
  return m;
}

// The turn by the character's heading (degrees) at its position; false, leaving the transform,
// when the scene has no character of that name.
bool characterTransform(const std::string& characterName, GmMat& transform) {
  AvSceneServices::CharacterPlacement character;
  if (!AvSceneServices::get()->findCharacterPlacement(characterName, character)) return false;
  // Headings come in degrees: 90 becomes about 1.5708 before the matrix is built.
  transform = yRotationAt(character.position, character.heading * kPi / 180.0f);
  return true;
}

}  // namespace

// Drops the references taken when the shapes were stored and empties the lists, so a second call
// finds nothing to release. The excluded joints belong to their skeleton and are merely forgotten.
// The two plot transforms are left alone.
void AvAnimationBlend::releaseVisualisation() {
  for (GmSnColorSurf* surface : _errorSurfaces) surface->unref();
  for (GmSnColorSurf* surface : _smoothSurfaces) surface->unref();
  _errorSurfaces.clear();
  _smoothSurfaces.clear();
  releaseAll(_vectorFlowLines);
  releaseAll(_plotMotionLines);
  _excludedJoints.clear();
}

// ----- parameter surfaces -----

void AvAnimationBlend::buildVisSurfaces(const std::string& errorType,
                                        const std::string& surfaceType, int numSegments,
                                        int resolution) {
  // Checked before anything is built, since this word picks both the list to fill and the measure
  // to colour by.
  if (errorType != "error" && errorType != "smooth") {
    LOG("Warning : errorType must be 'error' or 'smooth'");
    return;
  }
  // Only a warning: the surfaces are still built and coloured for a state of another dimension.
  if (getDimension() != "3D")
    LOG("Warning : build Vis Surface only works for 3D parameterization state");
  const bool error = errorType == "error";
  SurfaceList& list = error ? _errorSurfaces : _smoothSurfaces;
  // New surfaces are appended, so the loop below also recolours those left in the list by earlier
  // calls.
  createErrorSurfaces(surfaceType, GmVec(0.0f, 0.0f, 0.0f), numSegments, resolution, list);
  for (GmSnColorSurf* surface : list) {
    if (error)
      updateErrorSurace(surface, GmVec(0.0f, 0.0f, 0.0f));
    else
      updateSmoothSurface(surface);
  }
}

void AvAnimationBlend::createErrorSurfaces(const std::string& surfaceType, const GmVec& centre,
                                           int numSegments, int resolution, SurfaceList& list) {
  // An unknown surface type ends the call without a log line and without a surface.
  if (surfaceType != "flat" && surfaceType != "curve") return;
  if (numSegments < 0) {
    LOG("createErrorSurfaces(): %d segments, no surface built", numSegments);
    return;
  }
  const std::vector<GmVec>& parameters = getParameters();
  // The ranges below start inverted, at 1e30 and -1e30, and only a parameter brings them to real
  // values.
  if (parameters.empty()) {
    LOG("createErrorSurfaces(): state %s has no parameters, no surface built",
        getName().c_str());
    return;
  }
  // Counts the largest number of surfaces the call can build, numSegments + 1, though a flat or
  // thin range ends up with just one. Passing here also means that the create calls below, which
  // check a single surface, do not return null.
  if (!surfaceResolutionUsable(resolution, int64_t(numSegments) + 1, "createErrorSurfaces"))
    return;

  // Takes the list's reference, the one releaseVisualisation drops, and passes the surface on so
  // that it can be scaled in the same expression.
  auto keep = [&list](GmSnColorSurf* surface) {
    surface->ref();
    list.push_back(surface);
    return surface;
  };

  if (surfaceType == "flat") {
    GmVec low(1e30f, 1e30f, 1e30f), high(-1e30f, -1e30f, -1e30f);
    for (const GmVec& p : parameters) {
      low = GmVec(std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z));
      high = GmVec(std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z));
    }
    const float ex = high.x - low.x, ey = high.y - low.y;
    // Extents of 2 in x and 4 in y give the scale (2, 1, 1). Only the drawing is stretched: the
    // vertices keep their true parameter values, which the error and smoothness measures read.
    const float larger = ex >= ey ? ex : ey;
    // Stretch the shorter side so the slice is drawn square; an axis without extent stays.
    const GmVec scale(ex > 0.0f ? larger / ex : 1.0f, ey > 0.0f ? larger / ey : 1.0f, 1.0f);
    const GmVec2 from(low.x, low.y), to(high.x, high.y);
    auto flat = [&](float height) {
      keep(createFlatSurface(height, resolution, from, to))->scale(scale);
    };
    if (numSegments == 0) {
      // The single slice lies three quarters of the way up: for z from 0 to 8 the middle is 4 and
      // the slice is at 6.
      flat((high.z + (low.z + high.z) / 2.0f) / 2.0f);
    } else if (high.z - low.z < 1e-6f) {
      // Without extent in z all slices would coincide, so one is enough whatever numSegments says.
      flat((low.z + high.z) / 2.0f);
    } else {
      // Counted rather than accumulated, so the top slice is not lost to rounding.
      const float step = (high.z - low.z) / float(numSegments);
      // Both ends are included: z from 0 to 6 in three segments gives slices at 0, 2, 4 and 6.
      for (int k = 0; k <= numSegments; k++) flat(low.z + float(k) * step);
    }
    return;
  }

  float lowDistance = 1e30f, highDistance = -1e30f;
  float lowTheta = 1e30f, highTheta = -1e30f, lowPhi = 1e30f, highPhi = -1e30f;
  for (const GmVec& p : parameters) {
    const GmVec offset = p - centre;
    const float distance = offset.len();
    // A parameter lying on the centre has no direction. Its offset stays zero, atan2 returns 0 for
    // both angles, and no division by zero takes place.
    const GmVec u = distance > 0.0f ? offset / distance : offset;
    // Theta runs from 0 on the +y axis to pi on the -y axis.
    const float theta = std::atan2(std::sqrt(u.x * u.x + u.z * u.z), u.y);
    float phi = std::atan2(u.x, u.z);
    // Angles past 3/4 pi wrap below, so a front-facing spread does not straddle the seam.
    if (phi > 2.3561945f) phi -= 6.2831855f;
    // The patch is bounded by the smallest and largest distance, theta and phi, each taken on its
    // own over all parameters.
    lowDistance = std::min(lowDistance, distance);
    highDistance = std::max(highDistance, distance);
    lowTheta = std::min(lowTheta, theta);
    highTheta = std::max(highTheta, theta);
    lowPhi = std::min(lowPhi, phi);
    highPhi = std::max(highPhi, phi);
  }
  // Shells cover only the outer half of the distances. For 2 to 6 the middle is 4: two segments
  // give radii 4, 5 and 6, and zero segments give the single radius 5.
  const float middle = (lowDistance + highDistance) / 2.0f;
  // Each pair holds a start and an extent, not a minimum and a maximum as the corners passed to
  // createFlatSurface do.
  const GmVec2 thetaRange(lowTheta, highTheta - lowTheta), phiRange(lowPhi, highPhi - lowPhi);
  auto curve = [&](float radius) {
    keep(createCurveSurface(radius, resolution, centre, thetaRange, phiRange));
  };
  // When all parameters are equally far from the centre the shells would coincide, so a single one
  // is built.
  if (numSegments == 0 || highDistance - middle < 1e-6f) {
    curve((highDistance + middle) / 2.0f);
  } else {
    const float step = (highDistance - middle) / float(numSegments);
    for (int k = 0; k <= numSegments; k++) curve(middle + float(k) * step);
  }
}

GmSnColorSurf* AvAnimationBlend::createFlatSurface(float height, int resolution,
                                                   const GmVec2& min, const GmVec2& max) {
  // Repeated here because the function can be called on its own, and the division by n below needs
  // a resolution of at least 1.
  if (!surfaceResolutionUsable(resolution, 1, "createFlatSurface")) return nullptr;
  const float n = float(resolution);
  // The step is the extent over n, so the last row and column stop one step short of max.
  const float dx = (max.x - min.x) / n, dy = (max.y - min.y) / n;
  // Rows step along y and columns along x. For 0 to 1 at resolution 4 the vertices sit at 0, 0.25,
  // 0.5 and 0.75 on each axis.
  return gridSurface(resolution, [&](int i, int j) {
    return GmVec(min.x + float(j) * dx, min.y + float(i) * dy, height);
  });
}

GmSnColorSurf* AvAnimationBlend::createCurveSurface(float radius, int resolution,
                                                    const GmVec& centre,
                                                    const GmVec2& thetaRange,
                                                    const GmVec2& phiRange) {
  if (!surfaceResolutionUsable(resolution, 1, "createCurveSurface")) return nullptr;
  const float n = float(resolution);
  // Theta from the +y axis, phi about it from +z toward +x.
  return gridSurface(resolution, [&](int i, int j) {
    // Rows step through phi and columns through theta, so the initial row hues follow phi. As on
    // the flat surface, the last row and column stop one step short of the range's end.
    const float phi = phiRange.x + float(i) * phiRange.y / n;
    const float theta = thetaRange.x + float(j) * thetaRange.y / n;
    return centre + GmVec(radius * std::sin(theta) * std::sin(phi), radius * std::cos(theta),
                          radius * std::sin(theta) * std::cos(phi));
  });
}

void AvAnimationBlend::updateSmoothSurface(GmSnColorSurf* surface) {
  if (!surface) return;
  const std::vector<GmVec>& vertices = surface->model().vertices;
  const std::vector<std::vector<int>>& neighbours = surface->neighbours();
  // The weights of all vertices are computed before any comparison, because a vertex is compared
  // with neighbours that come after it as well as before it.
  std::vector<std::vector<double>> weights(vertices.size());
  for (size_t v = 0; v < vertices.size(); v++)
    getWeightsFromParameters(vertices[v].x, vertices[v].y, vertices[v].z, weights[v]);

  std::vector<float> smoothness(vertices.size(), 0.0f);
  std::vector<double> difference;
  for (size_t v = 0; v < vertices.size(); v++) {
    // A vertex without neighbours (a grid of one) has nothing to differ from.
    if (v >= neighbours.size() || neighbours[v].empty()) continue;
    const std::vector<int>& around = neighbours[v];
    // What remains is the vertex's weights minus the mean of its neighbours' weights. The length
    // of that vector is the measure, so 0 is perfectly smooth: weights (1, 0) among neighbours
    // averaging (0.5, 0.5) leave (0.5, -0.5), or about 0.71.
    difference.assign(weights[v].begin(), weights[v].end());
    const double share = 1.0 / double(around.size());
    for (int u : around) {
      const std::vector<double>& other = weights[size_t(u)];
      for (size_t k = 0; k < difference.size() && k < other.size(); k++)
        difference[k] -= share * other[k];
    }
    float sum = 0.0f;
    for (double d : difference) sum += float(d) * float(d);
    smoothness[v] = std::sqrt(sum);
  }
  LOG("total avg smooth = %f", double(mean(smoothness)));
  colourByValue(surface, smoothness);
}

// Measures a round trip: the vertex's parameters are turned into weights and those weights back
// into parameters, and the distance between the two points is the error. A vertex at (1, 2, 3)
// that comes back as (1, 2, 2.5) has error 0.5.
void AvAnimationBlend::updateErrorSurace(GmSnColorSurf* surface, const GmVec& /*unused*/) {
  if (!surface) return;
  const std::vector<GmVec>& vertices = surface->model().vertices;
  std::vector<float> errors(vertices.size(), 0.0f);
  std::vector<double> weights;
  for (size_t v = 0; v < vertices.size(); v++) {
    const GmVec& p = vertices[v];
    // The vector is reused for all vertices, so it is emptied before each one.
    weights.clear();
    getWeightsFromParameters(p.x, p.y, p.z, weights);
    float x = 0.0f, y = 0.0f, z = 0.0f;
    getParametersFromWeights(x, y, z, weights);
    errors[v] = dist(p, GmVec(x, y, z));
  }
  LOG("total avg error = %f", double(mean(errors)));
  colourByValue(surface, errors);
}

// ----- motion plots -----

AvMotion* AvAnimationBlend::plottableMotion(const std::string& motionName,
                                            const std::string& characterName,
                                            const char* operation) {
  SkMotion* found = getSkMotion(motionName);
  if (!found) return nullptr;
  // Three frames are the least that give createMotionVectorFlow an interval to draw; the callers
  // also rely on this when they divide by the frame count minus one.
  if (found->frames() < 3) {
    LOG("%s(): motion does not have enough frames, aborting...", operation);
    return nullptr;
  }
  // A motion of another type gives null here. It then finds no skeleton below and is refused with
  // the same message as an unconnected one.
  auto* motion = dynamic_cast<AvMotion*>(found);
  // A motion that already has a skeleton is plotted on that one, and the character name is not
  // looked at.
  if (motion && motion->connected_skeleton()) return motion;
  AvSceneServices::CharacterPlacement character;
  AvSkeleton* skeleton = nullptr;
  if (motion && AvSceneServices::get()->findCharacterPlacement(characterName, character)) {
    AvAssetManager* assets = AvSceneServices::get()->getAssetManager();
    skeleton = assets ? assets->getSkeleton(character.skeletonName) : nullptr;
  }
  if (!skeleton) {
    LOG("%s(): motion not connected to any skeleton, aborting...", operation);
    return nullptr;
  }
  // The connection outlives the plot, so later calls for this motion return early above even when
  // they name another character.
  motion->connect(skeleton);
  LOG("%s connected to %s for plotting.", motionName.c_str(), characterName.c_str());
  return motion;
}

void AvAnimationBlend::excludeJoints(SkSkeleton* skeleton) {
  // Rebuilt for each stick-figure or vector-flow plot, since the pointers are only valid for the
  // skeleton at hand. It must run before isExcluded is asked about that skeleton's joints.
  _excludedJoints.clear();
  for (SkJoint* joint : skeleton->joints())
    if (excludedByName(joint->name())) _excludedJoints.push_back(joint);
}

bool AvAnimationBlend::isExcluded(const SkJoint* joint) const {
  return std::find(_excludedJoints.begin(), _excludedJoints.end(), joint) !=
         _excludedJoints.end();
}

void AvAnimationBlend::pose(AvMotion* motion, double time, bool always) {
  SkSkeleton* skeleton = motion->connected_skeleton();
  // Times count from the motion's first key, wherever its keys lie.
  motion->apply(float(double(motion->keytime(0)) + time));
  // Either branch refreshes the global matrices, which jointPosition reads; without it the lines
  // would show the pose applied before this one. The skeleton is the motion's own and keeps the
  // last pose plotted.
  if (always) {
    if (skeleton->root()) skeleton->root()->update_gmat();
  } else {
    skeleton->update_global_matrices();
  }
}

void AvAnimationBlend::addStickFigure(SkSkeleton* skeleton, GmLines& lines) const {
  for (SkJoint* joint : skeleton->joints()) {
    // Leaving out a joint drops the bone leading to it and the bones leaving it. Bones further
    // down are still drawn when both their ends are kept.
    if (isExcluded(joint)) continue;
    for (SkJoint* child : joint->children())
      if (!isExcluded(child)) lines.push_line(jointPosition(joint), jointPosition(child));
  }
}

bool AvAnimationBlend::createMotionVectorFlow(const std::string& motionName,
                                              const std::string& characterName, float threshold,
                                              unsigned smoothWindow, bool clearAll) {
  AvMotion* motion = plottableMotion(motionName, characterName, "createMotionVectorFlow");
  if (!motion) return false;
  // Limits the band of unremarkable speeds to between 0 and 100 percent around the local mean.
  threshold = std::max(0.0f, std::min(1.0f, threshold));
  // Happens only once the motion is known to be usable, so a refused call leaves the earlier
  // drawing in place.
  if (clearAll) clearMotionVectorFlow();
  SkSkeleton* skeleton = motion->connected_skeleton();
  excludeJoints(skeleton);

  const std::vector<SkJoint*>& joints = skeleton->joints();
  const size_t J = joints.size();
  const int F = motion->frames();
  const double duration = motion->duration();
  // A flat table by frame, then joint: joint j of frame k is at k * J + j. The tables of raw
  // speeds and running sums use the same layout.
  std::vector<GmVec> positions(size_t(F) * J);
  for (int k = 0; k < F; k++) {
    // Spreads the F samples evenly from start to end: five frames over 2 seconds are posed at 0,
    // 0.5, 1, 1.5 and 2.
    pose(motion, double(k) * duration / double(F - 1), true);
    for (size_t j = 0; j < J; j++) positions[size_t(k) * J + j] = jointPosition(joints[j]);
  }
  const int intervals = F - 1;
  // Distance covered between sample k and the next. The samples are equally spaced in time, so
  // these distances compare like speeds without a division.
  std::vector<float> raw(size_t(intervals) * J);
  for (int k = 0; k < intervals; k++)
    for (size_t j = 0; j < J; j++)
      raw[size_t(k) * J + j] = dist(positions[size_t(k) * J + j], positions[size_t(k + 1) * J + j]);

  // Mean of the raw speeds of intervals h - w .. h + w, each index clamped to the intervals.
  // Through running sums, so that a wide window costs no more than a narrow one.
  const int64_t w = smoothWindow;
  // Row k holds the sum of the intervals before k, and row 0 is zero, so the sum over lo to hi is
  // row hi + 1 minus row lo.
  std::vector<double> running(size_t(intervals + 1) * J, 0.0);
  for (int k = 0; k < intervals; k++)
    for (size_t j = 0; j < J; j++)
      running[size_t(k + 1) * J + j] = running[size_t(k) * J + j] + raw[size_t(k) * J + j];
  // Positions before the first interval count as the first and those after the last as the last,
  // so the divisor is 2w + 1 throughout. Speeds 1, 2, 3, 6 with w = 2 and h = 1 cover positions -1
  // to 3: below is 1, the running sums give 12, and 13 / 5 is 2.6.
  auto smoothed = [&](int h, size_t j) {
    const int64_t first = h - w, last = h + w;
    const int64_t below = std::max<int64_t>(0, std::min<int64_t>(last, -1) - first + 1);
    const int64_t above = std::max<int64_t>(0, last - std::max<int64_t>(first, intervals) + 1);
    const int64_t lo = std::max<int64_t>(first, 0), hi = std::min<int64_t>(last, intervals - 1);
    double sum = double(below) * raw[j] + double(above) * raw[size_t(intervals - 1) * J + j];
    // The stored part adds nothing when the window and the intervals do not overlap.
    if (lo <= hi) sum += running[size_t(hi + 1) * J + j] - running[size_t(lo) * J + j];
    return sum / double(2 * w + 1);
  };

  // Draws interval p, from sample p to p + 1, as a shape of its own. Interval 0 enters the means
  // but is not drawn, so five frames give three shapes.
  for (int p = 1; p <= F - 2; p++) {
    GmSnShape<GmLines>* shape = newLines();
    shape->resolution(2.0f);
    _vectorFlowLines.push_back(shape);
    GmLines& lines = shape->shape();
    for (size_t j = 0; j < J; j++) {
      if (isExcluded(joints[j])) continue;
      const double mean = smoothed(p, j);
      // A joint at rest keeps its (zero) speed: no jump to mark.
      const double ratio = mean > 0.0 ? double(raw[size_t(p) * J + j]) / mean : 1.0;
      GmColor color = GmColor::lightgray;
      if (ratio > 1.0 + threshold) {
        // The hue starts at 0.5 just above the band and reaches 1 when the ratio is half a unit
        // beyond it. With a threshold of 0.2, a ratio of 1.5 gives 1.5 - 1.2 + 0.5 = 0.8.
        const double hue = std::max(0.0, std::min(1.0, ratio - (1.0 + threshold) + 0.5));
        color = GmColor::interphue(float(hue));
      } else if (ratio < 1.0 - threshold) {
        // All slowdowns beyond the band share hue 0, however strong they are.
        color = GmColor::interphue(0.0f);
      }
      // The colour is pushed ahead of each line because neighbouring joints may differ.
      lines.push_color(color);
      lines.push_line(positions[size_t(p) * J + j], positions[size_t(p + 1) * J + j]);
    }
  }
  return true;
}

void AvAnimationBlend::clearMotionVectorFlow() { releaseAll(_vectorFlowLines); }

bool AvAnimationBlend::plotMotion(const std::string& motionName, const std::string& characterName,
                                  unsigned intervals, bool clearAll, bool randomColor) {
  AvMotion* motion = plottableMotion(motionName, characterName, "plotMotion");
  if (!motion) return false;
  // At least a start, a middle and an end pose are drawn, which also keeps the divisions by
  // intervals below defined.
  if (intervals < 2) intervals = 2;
  if (intervals > kMaxPlotPoses) {
    LOG("plotMotion(): %u intervals are more than %u, aborting...", intervals, kMaxPlotPoses);
    return false;
  }
  // Comes after the checks, so a refused call neither clears earlier plots nor uses up a random
  // hue.
  if (clearAll) clearPlotMotion();
  SkSkeleton* skeleton = motion->connected_skeleton();
  excludeJoints(skeleton);
  const GmColor random = randomColor ? nextHue(g_plotMotionHue) : GmColor();
  const double duration = motion->duration();
  // Both ends are included, so n intervals draw n + 1 figures: four intervals over 2 seconds show
  // the poses at 0, 0.5, 1, 1.5 and 2, fading from blue to red unless one random colour is used
  // for all.
  for (unsigned i = 0; i <= intervals; i++) {
    pose(motion, double(i) * duration / double(intervals), true);
    GmSnShape<GmLines>* shape = newLines();
    _plotMotionLines.push_back(shape);
    shape->shape().push_color(randomColor ? random
                                          : GmColor::lerp(GmColor::blue, GmColor::red,
                                                          float(i) / float(intervals)));
    addStickFigure(skeleton, shape->shape());
  }
  return true;
}

bool AvAnimationBlend::plotMotionFrameTime(const std::string& motionName,
                                           const std::string& characterName, float time,
                                           bool randomColor) {
  AvMotion* motion = plottableMotion(motionName, characterName, "plotMotionFrame");
  if (!motion) return false;
  SkSkeleton* skeleton = motion->connected_skeleton();
  excludeJoints(skeleton);
  // The time is passed on without being limited to the motion's duration. The pose must be set
  // before the figure is read from the joints.
  pose(motion, time, false);
  GmSnShape<GmLines>* shape = newLines();
  // Adds to the plots already there, so several calls build up a set of single poses until
  // clearPlotMotion.
  _plotMotionLines.push_back(shape);
  shape->shape().push_color(randomColor ? nextHue(g_plotFrameHue) : GmColor::lightgray);
  addStickFigure(skeleton, shape->shape());
  return true;
}

bool AvAnimationBlend::plotMotionJointTrajectory(const std::string& motionName,
                                                 const std::string& characterName,
                                                 const std::string& jointName, float startTime,
                                                 float endTime, bool randomColor) {
  AvMotion* motion = plottableMotion(motionName, characterName, "plotMotionJointTrajectory");
  if (!motion) return false;
  SkSkeleton* skeleton = motion->connected_skeleton();
  // The joint is looked up directly and the excluded words are not consulted, so a finger can be
  // traced although the stick figures leave it out.
  SkJoint* joint = skeleton->search_joint(jointName);
  if (!joint) {
    LOG("plotMotionJointTrajectory(): specified joint is not found in skeleton, aborting...");
    return false;
  }
  const double duration = motion->duration();
  double start = startTime, end = endTime;
  // An end of zero or less stands for the whole motion; written as a negation, the test treats a
  // NaN the same way.
  if (!(end > 0.0)) end = duration;
  // Both times are held within the motion. If the start is then not before the end, the loop below
  // stops at once and the stored shape stays without lines.
  start = std::max(0.0, std::min(duration, start));
  end = std::max(0.0, std::min(duration, end));
  if ((end - start) / kTrajectoryStep > double(kMaxTrajectorySamples)) {
    LOG("plotMotionJointTrajectory(): %g s are more than %lld samples, aborting...", end - start,
        static_cast<long long>(kMaxTrajectorySamples));
    return false;
  }
  const GmColor random = randomColor ? nextHue(g_trajectoryHue) : GmColor();
  GmSnShape<GmLines>* shape = newLines();
  _plotMotionLines.push_back(shape);
  GmLines& lines = shape->shape();
  pose(motion, start, false);
  GmVec previous = jointPosition(joint);
  // Counted from the start rather than accumulated, so the steps neither drift nor stall.
  for (int64_t k = 0;; k++) {
    const double t = start + double(k) * kTrajectoryStep;
    // The end itself is not sampled: from 0 to 0.05 the samples are at 0, 0.016667 and 0.033334.
    // Passing this test also means end - start is positive, so the colour fraction below is well
    // defined.
    if (!(t < end)) break;
    lines.push_color(randomColor ? random
                                 : GmColor::lerp(GmColor::blue, GmColor::red,
                                                 float((t - start) / (end - start))));
    pose(motion, t, false);
    const GmVec position = jointPosition(joint);
    // Joins each sample to the one before. The first sample repeats the start pose, so the first
    // line has no length.
    lines.push_line(previous, position);
    previous = position;
  }
  return true;
}

// Stick figures, single frames and joint trajectories share this list, so all of them go together;
// the vector flow has its own.
void AvAnimationBlend::clearPlotMotion() { releaseAll(_plotMotionLines); }

// ----- placement of the plots -----

void AvAnimationBlend::setChrPlotMotionTransform(const std::string& characterName) {
  // With an unknown character the previous transform stays in force.
  characterTransform(characterName, _plotMotionTransform);
}

// The angle is taken in radians and not converted, unlike a character's heading. The transform is
// stored beside the lines, whose points stay in the coordinates of the posed skeleton.
void AvAnimationBlend::setPlotMotionTransform(const GmVec& offset, float angle) {
  _plotMotionTransform = yRotationAt(offset, angle);
}

void AvAnimationBlend::clearPlotMotionTransform() { _plotMotionTransform = GmMat(); }

// Places the vector flow independently of the motion plots, reading the character's position and
// heading once; if the character moves later, this must be called again.
void AvAnimationBlend::setChrPlotVectorFlowTransform(const std::string& characterName) {
  characterTransform(characterName, _vectorFlowTransform);
}

void AvAnimationBlend::setPlotVectorFlowTransform(const GmVec& offset, float angle) {
  _vectorFlowTransform = yRotationAt(offset, angle);
}

// Resets only the placement; the lines stay until clearMotionVectorFlow.
void AvAnimationBlend::clearPlotVectorFlowTransform() { _vectorFlowTransform = GmMat(); }
