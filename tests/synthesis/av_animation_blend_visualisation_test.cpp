/*
 * Checks the coloured surfaces and line plots that a blend state builds to make its parameter
 * space and motions visible. Each test registers small synthetic motions in an asset store, puts
 * them into a state at chosen parameter points, asks for surfaces or plots, and compares geometry,
 * colours, reference counts and log text with values worked out by hand. The scene services are a
 * process-wide instance, so the fixture installs them before a test and tears them down after it.
 * Log lines pile up over a test, which matters wherever the absence of a message is checked.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "gm/av_test_log_capture.h"
#include "gm/gm_color.h"
#include "gm/gm_lines.h"
#include "gm/gm_model.h"
#include "gm/gm_sn_color_surf.h"
#include "gm/gm_sn_shape.h"
#include "skeleton/av_asset_manager.h"
#include "skeleton/av_motion.h"
#include "skeleton/av_scene_services.h"
#include "skeleton/av_skeleton.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_joint_quat.h"
#include "synthesis/av_animation_blend.h"
#include "synthesis/me_ct_ik_test_rig.h"

namespace {

// Scene services with an asset store and characters that are only placements.
class VisServices : public AvSceneServices {
 public:
  // An unknown name returns false and leaves the placement untouched; the tests use "nobody" to
  // reach that path.
  bool findCharacterPlacement(const std::string& name, CharacterPlacement& placement) override {
    auto it = characters.find(name);
    if (it == characters.end()) return false;
    placement = it->second;
    return true;
  }
  std::map<std::string, CharacterPlacement> characters;
};

// The joints of the plotted figure: a spine with a head and two arms, plus face and finger
// joints that the plots leave out.
const std::vector<MeIKTestJoint> kFigure = {{"base", "", GmVec(0, 0, 0)},
                                            {"spine", "base", GmVec(0, 10, 0)},
                                            {"head", "spine", GmVec(0, 5, 0)},
                                            {"LeftEye", "head", GmVec(1, 1, 1)},
                                            {"r_shoulder", "spine", GmVec(-3, 4, 0)},
                                            {"r_wrist", "r_shoulder", GmVec(-10, 0, 0)},
                                            {"r_index1", "r_wrist", GmVec(-2, 0, 0)},
                                            {"l_shoulder", "spine", GmVec(3, 4, 0)}};
// Segments of a stick figure without the eye and the index finger.
const int kFigureSegments = 5;

// Returns a raw pointer that nothing here deletes; the fixture passes it straight to the asset
// store.
AvSkeleton* figureSkeleton(const std::string& name) {
  auto* skeleton = new AvSkeleton;
  skeleton->setName(name);
  me_ik_build_skeleton(skeleton, kFigure);
  return skeleton;
}

// A motion of the figure: the base at x(t) and the spine turning about y, at the key times.
template <class Place>
AvMotion* figureMotion(const std::string& name, const std::vector<double>& times, Place x) {
  auto* motion = new AvMotion;
  motion->setName(name);
  SkChannelArray channels;
  // The order of the channels fixes the layout of a posture: one float for the base's x, then four
  // for the spine's quaternion, so the writes below go to p[0] and p[1] to p[4], with w first.
  channels.add("base", SkChannel::XPos);
  channels.add("spine", SkChannel::Quat);
  motion->init(channels);
  for (size_t f = 0; f < times.size(); f++) {
    motion->insert_frame(int(f), float(times[f]));
    // The posture is fetched after its frame has been inserted, since the frame has to exist
    // before it can be filled.
    float* p = motion->posture(int(f));
    p[0] = float(x(times[f]));
    // The angle grows with time at 0.5 a second, so a motion that lasts one second ends with the
    // spine turned by 0.5.
    const GmQuat q(GmVec(0, 1, 0), float(0.5 * times[f]));
    p[1] = q.w;
    p[2] = q.x;
    p[3] = q.y;
    p[4] = q.z;
  }
  return motion;
}

// Both ends are included: 5 frames over 1.0 give 0, 0.25, 0.5, 0.75 and 1. At least two frames are
// needed, because a single one would divide zero by zero.
std::vector<double> evenTimes(int frames, double duration) {
  std::vector<double> times;
  for (int f = 0; f < frames; f++) times.push_back(duration * f / (frames - 1));
  return times;
}

class BlendVisualisationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The factory goes in before get() is called, because the cast on the next line holds only if
    // the instance is the VisServices made here.
    AvSceneServices::installFactory([]() -> AvSceneServices* { return new VisServices; });
    services = static_cast<VisServices*>(AvSceneServices::get());
    services->setAssetManager(&assets);
    assets.addSkeleton(figureSkeleton("figure.sk"));
    // The heading is in degrees: the transform test expects this 90 to come out as a rotation by
    // pi/2.
    services->characters["doctor"] = {"figure.sk", GmVec(5, 0, -2), 90.0f};
  }
  void TearDown() override {
    // The asset store is a member of the fixture, so the services let go of it first. This also
    // has to come before destroy(), after which the services pointer must not be used.
    services->setAssetManager(nullptr);
    AvSceneServices::installFactory(nullptr);
    AvSceneServices::destroy();
  }

  // Registers the motion with the asset store and also returns it, so that a test can look at it
  // later, for example to see which skeleton it became connected to.
  template <class Place>
  AvMotion* addMotion(const std::string& name, const std::vector<double>& times, Place x) {
    AvMotion* motion = figureMotion(name, times, x);
    assets.addMotion(motion);
    return motion;
  }
  // The base runs along x at 10 units a second for one second, so a plotted x of 10 is the end of
  // the motion and x / 10 is the time of a sample.
  AvMotion* addMotion(const std::string& name, int frames) {
    return addMotion(name, evenTimes(frames, 1.0), [](double t) { return 10.0 * t; });
  }
  // A 3-D state over the asset store's motions named, at the parameter points given.
  std::unique_ptr<AvAnimationBlend3D> state3D(const std::vector<std::pair<std::string, GmVec>>& examples) {
    auto state = std::make_unique<AvAnimationBlend3D>("space");
    for (const auto& e : examples) {
      // A motion that a test has already registered is kept, which is how a two-frame "short" gets
      // into a state; a missing one is made with five frames.
      if (!assets.getMotion(e.first)) addMotion(e.first, 5);
      EXPECT_TRUE(state->addMotion(e.first, e.second.x, e.second.y, e.second.z));
    }
    return state;
  }
  // Finds the text anywhere within any line captured so far. A test that wants to prove a message
  // did not come again must clear log.lines first.
  bool logged(const std::string& text) const {
    return std::any_of(log.lines.begin(), log.lines.end(),
                       [&](const std::string& l) { return l.find(text) != std::string::npos; });
  }

  AvAssetManager assets;
  VisServices* services = nullptr;
  AvTestLogCapture log;
};

// Lines are stored as separate pairs of vertices, so a polyline repeats its inner points and the
// count is half the vertices.
int segments(const GmLines& lines) { return int(lines.vertices.size() / 2); }

void expectNear(const GmVec& a, const GmVec& b, float eps = 1e-5f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

// ----- surfaces -----

TEST_F(BlendVisualisationTest, AFlatSurfaceIsAGridOneStepShortOfItsMaximum) {
  // The step is 1 / 4, so coordinates run 0, 0.25, 0.5, 0.75 and never reach the maximum of 1.
  // Four vertices a side make 16, and the 3 x 3 cells between them, at two triangles each, make 18
  // faces.
  GmSnColorSurf* surface = AvAnimationBlend::createFlatSurface(0, 4, GmVec2(0, 0), GmVec2(1, 1));
  ASSERT_NE(surface, nullptr);
  // Takes a reference for the unref() further down to drop; the tests that take none delete their
  // surface directly.
  surface->ref();
  const GmModel& model = surface->model();
  ASSERT_EQ(model.vertices.size(), 16u);
  EXPECT_EQ(model.faces.size(), 18u);
  ASSERT_EQ(model.materials.size(), 16u);
  EXPECT_FALSE(model.culling);
  EXPECT_TRUE(surface->changed());
  EXPECT_EQ(surface->scale(), GmVec(1, 1, 1));
  EXPECT_STREQ(surface->class_name(), "GmSnColorSurf");
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) {
      // Vertices are stored row by row, with x along a row and y across the rows: vertex 6 is row
      // 1, column 2, at (0.5, 0.25). The hue depends on the row alone.
      const size_t v = size_t(i * 4 + j);
      EXPECT_EQ(model.vertices[v], GmVec(0.25f * j, 0.25f * i, 0)) << v;
      const GmMaterial& m = model.materials[v];
      EXPECT_EQ(m.diffuse, GmColor::interphue(i / 4.0f));
      EXPECT_EQ(m.ambient, GmColor(0x33, 0x33, 0x33, 255));
      EXPECT_EQ(m.specular, GmColor(0, 0, 0, 255));
      EXPECT_EQ(m.emission, GmColor(0, 0, 0, 255));
      EXPECT_EQ(m.shininess, 0);
    }
  // The first cell has corners 0, 1, 5 and 4 and is split along the diagonal from 0 to 5, both
  // triangles starting at vertex 0.
  EXPECT_EQ(model.faces[0].a, 0);
  EXPECT_EQ(model.faces[0].b, 1);
  EXPECT_EQ(model.faces[0].c, 5);
  EXPECT_EQ(model.faces[1].a, 0);
  EXPECT_EQ(model.faces[1].b, 5);
  EXPECT_EQ(model.faces[1].c, 4);
  // Neighbours row by row: a corner has 3, an edge 5, an inner vertex 8.
  const std::vector<std::vector<int>>& around = surface->neighbours();
  ASSERT_EQ(around.size(), 16u);
  EXPECT_EQ(around[0], (std::vector<int>{1, 4, 5}));
  EXPECT_EQ(around[1].size(), 5u);
  EXPECT_EQ(around[5], (std::vector<int>{0, 1, 2, 4, 6, 8, 9, 10}));
  surface->unref();

  // A capture of its own, so that the count below covers just the two refusals: no vertices at
  // all, and 100000 a side, which would be 10^10 vertices.
  AvTestLogCapture refused;
  EXPECT_EQ(AvAnimationBlend::createFlatSurface(0, 0, GmVec2(0, 0), GmVec2(1, 1)), nullptr);
  EXPECT_EQ(AvAnimationBlend::createFlatSurface(0, 100000, GmVec2(0, 0), GmVec2(1, 1)), nullptr);
  EXPECT_EQ(refused.lines.size(), 2u);
}

TEST_F(BlendVisualisationTest, ACurveSurfaceLiesOnItsSphere) {
  const GmVec centre(1, 2, 3);
  // Theta starts at 0.5 and steps by 1.5 / 3, phi starts at -1 and steps by 3 / 3, so each pair
  // acts as a start and an extent rather than a start and an end.
  GmSnColorSurf* surface =
      AvAnimationBlend::createCurveSurface(2, 3, centre, GmVec2(0.5f, 1.5f), GmVec2(-1, 3));
  ASSERT_NE(surface, nullptr);
  const std::vector<GmVec>& V = surface->model().vertices;
  ASSERT_EQ(V.size(), 9u);
  for (const GmVec& v : V) EXPECT_NEAR(dist(v, centre), 2.0f, 1e-5f);
  // Row 1, column 2: phi = -1 + 1, theta = 0.5 + 2 x 0.5.
  const float theta = 1.5f, phi = 0.0f;
  // The polar axis is y: theta is measured down from +y and phi turns from +z towards +x. Index 5
  // is row 1 times 3 plus column 2, with phi changing by row and theta by column.
  expectNear(V[5], centre + GmVec(2 * std::sin(theta) * std::sin(phi), 2 * std::cos(theta),
                                   2 * std::sin(theta) * std::cos(phi)));
  EXPECT_EQ(surface->model().faces.size(), 8u);
  delete surface;
}

TEST_F(BlendVisualisationTest, FlatErrorSurfacesSliceTheParametersByHeight) {
  // The four points span x from 0 to 4, y from 0 to 2 and height from 0 to 3, and the expectations
  // below are built from these ranges.
  auto state = state3D({{"a", GmVec(0, 0, 0)}, {"b", GmVec(4, 0, 0)}, {"c", GmVec(0, 2, 1)},
                        {"d", GmVec(0, 0, 3)}});
  // N segments give N + 1 slices from the lowest height to the highest. Zero segments give a
  // single slice halfway between the middle height and the top: (3 + 1.5) / 2 = 2.25.
  const struct {
    int segments;
    std::vector<float> heights;
  } rows[] = {{0, {(3 + 1.5f) / 2}}, {3, {0, 1, 2, 3}}, {1, {0, 3}}};
  for (const auto& row : rows) {
    AvAnimationBlend::SurfaceList list;
    state->createErrorSurfaces("flat", GmVec(), row.segments, 3, list);
    ASSERT_EQ(list.size(), row.heights.size()) << row.segments;
    for (size_t k = 0; k < list.size(); k++) {
      const GmModel& model = list[k]->model();
      EXPECT_FLOAT_EQ(model.vertices[0].z, row.heights[k]);
      EXPECT_EQ(model.vertices[0], GmVec(0, 0, row.heights[k]));
      // Columns run along x over 0..4, rows along y over 0..2, each one step short.
      EXPECT_FLOAT_EQ(model.vertices[2].x, 4 * 2 / 3.0f);
      EXPECT_FLOAT_EQ(model.vertices[3].y, 2 / 3.0f);
      // The shorter side is stretched to the longer one.
      EXPECT_EQ(list[k]->scale(), GmVec(1, 2, 1));
      // Each surface arrives in the list with one reference that belongs to the caller, who has to
      // release it as the next line does.
      EXPECT_EQ(list[k]->getref(), 1);
      list[k]->unref();
    }
  }

  // All parameters at one height: one slice there. Another surface type builds nothing.
  auto level = state3D({{"a", GmVec(0, 0, 2)}, {"b", GmVec(1, 0, 2)}, {"c", GmVec(0, 1, 2)}});
  // The heights have no extent here, so the four segments fall together into one slice at 2
  // instead of five equal ones.
  AvAnimationBlend::SurfaceList list;
  level->createErrorSurfaces("flat", GmVec(), 4, 2, list);
  level->createErrorSurfaces("wavy", GmVec(), 4, 2, list);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_FLOAT_EQ(list[0]->model().vertices[0].z, 2.0f);
  list[0]->unref();

  // Refused: no parameters, negative segments, and more vertices than a drawing needs.
  AvAnimationBlend3D empty("empty");
  // The surface in the list was released just above, so its pointer is dropped before the list
  // serves the refused calls.
  list.clear();
  empty.createErrorSurfaces("flat", GmVec(), 0, 4, list);
  state->createErrorSurfaces("flat", GmVec(), -2, 4, list);
  state->createErrorSurfaces("curve", GmVec(), 100000, 100, list);
  EXPECT_TRUE(list.empty());
}

TEST_F(BlendVisualisationTest, CurveErrorSurfacesAreShellsAroundTheCentre) {
  // Distances 1 to 3 from the centre.
  auto state = state3D({{"a", GmVec(1, 0, 0)}, {"b", GmVec(0, 2, 0)}, {"c", GmVec(0, 0, 3)}});
  // Shells run from the middle distance to the largest, not from the smallest: with distances 1 to
  // 3, two segments give 2, 2.5 and 3. Zero segments give the single shell halfway between middle
  // and largest, (2 + 3) / 2 = 2.5.
  const struct {
    int segments;
    std::vector<float> radii;
  } rows[] = {{0, {2.5f}}, {2, {2, 2.5f, 3}}};
  for (const auto& row : rows) {
    AvAnimationBlend::SurfaceList list;
    state->createErrorSurfaces("curve", GmVec(), row.segments, 4, list);
    ASSERT_EQ(list.size(), row.radii.size());
    for (size_t k = 0; k < list.size(); k++) {
      for (const GmVec& v : list[k]->model().vertices) EXPECT_NEAR(v.len(), row.radii[k], 1e-5f);
      // Theta from 0 (b on +y) to pi/2; phi from 0 (c on +z) to pi/2 (a on +x).
      expectNear(list[k]->model().vertices[0], GmVec(0, row.radii[k], 0));
      list[k]->unref();
    }
  }
}

// A state whose weights are the vertex's x and x squared: its smoothness is known everywhere.
class QuadraticWeights : public AvAnimationBlend3D {
 public:
  using AvAnimationBlend3D::AvAnimationBlend3D;
  bool getWeightsFromParameters(double x, double, double, std::vector<double>& w) override {
    w = {x, x * x};
    return true;
  }
  // Only x survives the way back, while y becomes 0 and z becomes 1 whatever the weights are. On a
  // surface at height 1 the distance from a vertex to its returned parameters is therefore the
  // vertex's y.
  void getParametersFromWeights(float& x, float& y, float& z,
                                const std::vector<double>& w) override {
    x = float(w[0]);
    y = 0;
    z = 1;
  }
};

TEST_F(BlendVisualisationTest, SmoothnessColoursByTheWeightsAgainstTheirNeighbours) {
  QuadraticWeights state("quadratic");
  GmSnColorSurf* surface = AvAnimationBlend::createFlatSurface(0, 4, GmVec2(0, 0), GmVec2(4, 4));
  // Cleared first, so that the flag seen after the update can only have been set by the update.
  // Four vertices a side over 0 to 4 put x at 0, 1, 2 and 3.
  surface->changed(false);
  state.updateSmoothSurface(surface);
  EXPECT_TRUE(surface->changed());
  ASSERT_TRUE(logged("total avg smooth = "));
  // An inner vertex at x = 1: its neighbours' mean of x is 1 and of x^2 is 14/8.
  const float inner = 0.75f;
  // A corner (0, 0): neighbours (1, 0), (0, 1), (1, 1) give means 2/3 and 2/3.
  const float corner = std::sqrt(2.0f) * 2 / 3;
  std::vector<float> s(16);
  float largest = 0;
  for (int v = 0; v < 16; v++) {
    const GmVec& p = surface->model().vertices[size_t(v)];
    std::vector<double> mean(2, 0.0);
    for (int u : surface->neighbours()[size_t(v)]) {
      const double x = surface->model().vertices[size_t(u)].x;
      mean[0] += x / surface->neighbours()[size_t(v)].size();
      mean[1] += x * x / surface->neighbours()[size_t(v)].size();
    }
    // Smoothness is the length of the difference between a vertex's weights and the plain mean of
    // its neighbours' weights. A large value means that the weights bend sharply there.
    s[size_t(v)] = float(std::hypot(p.x - mean[0], p.x * p.x - mean[1]));
    largest = std::max(largest, s[size_t(v)]);
  }
  EXPECT_NEAR(s[5], inner, 1e-6f);
  EXPECT_NEAR(s[0], corner, 1e-6f);
  for (int v = 0; v < 16; v++) {
    // Values are scaled by the largest on the surface. That is about 3.40 at the corners with x =
    // 3, so the inner vertex with 0.75 gets a hue of about 0.22 and those corners get 1. Only the
    // diffuse colour changes; the ambient one keeps its value from construction.
    GmColor expected = GmColor::interphue(std::min(1.0f, s[size_t(v)] / largest));
    expected.a = 160;
    EXPECT_EQ(surface->model().materials[size_t(v)].diffuse, expected) << v;
    EXPECT_EQ(surface->model().materials[size_t(v)].ambient, GmColor(0x33, 0x33, 0x33, 255));
  }
  delete surface;
}

TEST_F(BlendVisualisationTest, ErrorColoursByHowFarTheWeightsLeadBack) {
  QuadraticWeights state("quadratic");
  // Two vertices a side over 0 to 2 put rows at y = 0 and y = 1, and height 1 matches the z that
  // the state returns. The errors are 0, 0, 1 and 1, with a mean of 0.5.
  GmSnColorSurf* surface = AvAnimationBlend::createFlatSurface(1, 2, GmVec2(0, 0), GmVec2(2, 2));
  state.updateErrorSurace(surface, GmVec(9, 9, 9));
  // Parameters back are (x, 0, 1): the error is the vertex's y; rows at y 0 and 1.
  ASSERT_TRUE(logged("total avg error = 0.500000"));
  GmColor none = GmColor::interphue(0), full = GmColor::interphue(1);
  none.a = full.a = 160;
  EXPECT_EQ(surface->model().materials[0].diffuse, none);
  EXPECT_EQ(surface->model().materials[1].diffuse, none);
  EXPECT_EQ(surface->model().materials[2].diffuse, full);
  EXPECT_EQ(surface->model().materials[3].diffuse, full);
  delete surface;
}

TEST_F(BlendVisualisationTest, BuildingSurfacesKeepsThemAndRecoloursEveryOne) {
  auto state = state3D({{"a", GmVec(0, 0, 0)}, {"b", GmVec(1, 0, 0)}, {"c", GmVec(0, 1, 0)},
                        {"d", GmVec(0, 0, 1)}});
  state->addTetrahedron("a", "b", "c", "d");
  // An unknown error type is reported and builds nothing in either list.
  state->buildVisSurfaces("sharp", "flat", 0, 4);
  EXPECT_TRUE(logged("Warning : errorType must be 'error' or 'smooth'"));
  EXPECT_TRUE(state->getErrorSurfaces().empty());
  EXPECT_TRUE(state->getSmoothSurfaces().empty());

  state->buildVisSurfaces("error", "flat", 1, 4);
  ASSERT_EQ(state->getErrorSurfaces().size(), 2u);
  // With the flags cleared, the next build has to set them on the two older slices as well as on
  // its own new shell. This proves that a build recolours the whole list and not just what it
  // adds.
  for (GmSnColorSurf* surface : state->getErrorSurfaces()) surface->changed(false);
  state->buildVisSurfaces("error", "curve", 0, 4);
  ASSERT_EQ(state->getErrorSurfaces().size(), 3u);
  for (GmSnColorSurf* surface : state->getErrorSurfaces()) {
    EXPECT_TRUE(surface->changed());
    EXPECT_EQ(surface->model().materials[0].diffuse.a, 160);
  }
  EXPECT_FALSE(logged("only works for 3D"));
  // Smoothness surfaces have a list of their own, so the count starts at one although three error
  // surfaces exist already.
  state->buildVisSurfaces("smooth", "flat", 0, 3);
  EXPECT_EQ(state->getSmoothSurfaces().size(), 1u);

  // A 2-D state is warned about and still gets its surfaces.
  AvAnimationBlend2D plane("plane");
  plane.addMotion("a", 0, 0);
  plane.addMotion("b", 1, 1);
  plane.buildVisSurfaces("smooth", "flat", 0, 3);
  EXPECT_TRUE(logged("Warning : build Vis Surface only works for 3D parameterization state"));
  EXPECT_EQ(plane.getSmoothSurfaces().size(), 1u);
}

// ----- plots -----

TEST_F(BlendVisualisationTest, PlotsRefuseShortAndUnplaceableMotions) {
  // Two frames are too few for each of the four plot operations, so this motion is turned away
  // before its skeleton matters, while "loose" with five frames gets as far as the skeleton
  // lookup.
  addMotion("short", 2);
  AvMotion* loose = addMotion("loose", 5);
  auto state = state3D({{"short", GmVec(0, 0, 0)}, {"loose", GmVec(1, 0, 0)}});
  AvAnimationBlend& s = *state;
  EXPECT_FALSE(s.createMotionVectorFlow("short", "doctor", 0.2f, 1, false));
  EXPECT_FALSE(s.plotMotion("short", "doctor", 4, false, false));
  EXPECT_FALSE(s.plotMotionFrameTime("short", "doctor", 0.5f, false));
  EXPECT_FALSE(s.plotMotionJointTrajectory("short", "doctor", "base", 0, 1, false));
  // These are the prefixes found in the log. The one for plotMotionFrameTime() is
  // "plotMotionFrame", so a search for the full method name would fail.
  for (const char* op : {"createMotionVectorFlow", "plotMotion", "plotMotionFrame",
                         "plotMotionJointTrajectory"})
    EXPECT_TRUE(logged(std::string(op) + "(): motion does not have enough frames, aborting..."))
        << op;

  EXPECT_FALSE(s.plotMotion("loose", "nobody", 4, false, false));
  EXPECT_TRUE(logged("plotMotion(): motion not connected to any skeleton, aborting..."));
  // This character is found, but the skeleton it names is not in the asset store, which ends in
  // the same refusal as an unknown character.
  services->characters["stranger"] = {"unknown.sk", GmVec(), 0.0f};
  EXPECT_FALSE(s.plotMotionFrameTime("loose", "stranger", 0.5f, false));
  EXPECT_TRUE(logged("plotMotionFrame(): motion not connected to any skeleton, aborting..."));
  EXPECT_FALSE(s.plotMotion("ghost", "doctor", 4, false, false));
  EXPECT_TRUE(logged("Error: AvAnimationBlend::getSkMotion(): ghost doesn't exist"));
  EXPECT_TRUE(s.getPlotMotionGmSnLines().empty());
  EXPECT_TRUE(s.getVectorFlowGmSnLines().empty());

  // Connected through the character's skeleton, and left connected.
  EXPECT_TRUE(s.plotMotionFrameTime("loose", "doctor", 0.5f, false));
  EXPECT_TRUE(logged("loose connected to doctor for plotting."));
  EXPECT_EQ(loose->connected_skeleton(), assets.getSkeleton("figure.sk"));
  // Without the clearing, the message from the first connection would still be found. The motion
  // has its skeleton by now, so a character nobody knows no longer stops the plot.
  log.lines.clear();
  EXPECT_TRUE(s.plotMotionFrameTime("loose", "nobody", 0.5f, false));
  EXPECT_FALSE(logged("connected"));
  EXPECT_FALSE(s.plotMotionJointTrajectory("loose", "doctor", "tail", 0, 1, false));
  EXPECT_TRUE(logged("plotMotionJointTrajectory(): specified joint is not found in skeleton, aborting..."));
}

TEST_F(BlendVisualisationTest, StickFiguresLeaveOutFaceAndFingerJoints) {
  addMotion("walk", 5);
  auto state = state3D({{"walk", GmVec()}});
  ASSERT_TRUE(state->plotMotion("walk", "doctor", 1, false, false));
  // Intervals of 1 become 2: three poses.
  const AvAnimationBlend::LinesList& shapes = state->getPlotMotionGmSnLines();
  // N intervals give N + 1 poses, both ends of the motion included; the later call with 3 gives 4.
  ASSERT_EQ(shapes.size(), 3u);
  std::set<std::string> excluded;
  for (SkJoint* joint : state->getExcludedJoints()) excluded.insert(joint->name());
  EXPECT_EQ(excluded, (std::set<std::string>{"LeftEye", "r_index1"}));
  SkSkeleton* skeleton = assets.getSkeleton("figure.sk");
  for (size_t i = 0; i < shapes.size(); i++) {
    const GmLines& lines = shapes[i]->shape();
    EXPECT_STREQ(shapes[i]->class_name(), "Lines");
    // The five segments are base to spine, spine to head, spine to each shoulder, and right
    // shoulder to right wrist.
    EXPECT_EQ(segments(lines), kFigureSegments);
    // The poses run from blue at the start to red at the end; with three of them the middle one is
    // an even mix.
    EXPECT_EQ(lines.color_at(0), GmColor::lerp(GmColor::blue, GmColor::red, i / 2.0f));
    EXPECT_EQ(shapes[i]->getref(), 1);
  }
  // The last pose is the motion's end: the base at x = 10, the spine turned by 0.5.
  const GmLines& last = shapes.back()->shape();
  // The spine's own turn does not move the spine, only what hangs below it, so it stays straight
  // above the base by its offset of 10.
  expectNear(last.vertices[0], GmVec(10, 0, 0));
  expectNear(last.vertices[1], GmVec(10, 10, 0));
  // No vertex may lie at the eye's position, which is read from the skeleton as it stands after
  // the plot.
  EXPECT_TRUE(std::find_if(last.vertices.begin(), last.vertices.end(), [&](const GmVec& v) {
                return dist(v, skeleton->search_joint("LeftEye")->gmat().get_translation()) <
                       1e-4f;
              }) == last.vertices.end());

  // Clear starts afresh; clearing releases every shape.
  GmSnShape<GmLines>* held = shapes[0];
  // The extra reference keeps the shape alive through the clearing plot, so its count can still be
  // read: it falls from 2 to 1 once the state lets go.
  held->ref();
  ASSERT_TRUE(state->plotMotion("walk", "doctor", 3, true, false));
  // Four and not seven: the fourth argument empties the list before the new poses are added.
  EXPECT_EQ(state->getPlotMotionGmSnLines().size(), 4u);
  EXPECT_EQ(held->getref(), 1);
  held->unref();
  state->clearPlotMotion();
  EXPECT_TRUE(state->getPlotMotionGmSnLines().empty());
}

TEST_F(BlendVisualisationTest, RandomPlotColoursStepThroughTheHues) {
  addMotion("walk", 5);
  auto state = state3D({{"walk", GmVec()}});
  // Each operation keeps its own process-wide counter: eleven calls go once round it.
  std::vector<GmColor> seen;
  for (int call = 0; call < 11; call++) {
    ASSERT_TRUE(state->plotMotionFrameTime("walk", "doctor", 0.25f, true));
    seen.push_back(state->getPlotMotionGmSnLines().back()->shape().color_at(0));
  }
  std::vector<GmColor> hues;
  for (int k = 0; k <= 10; k++) hues.push_back(GmColor::interphue(k / 10.0f));
  // Earlier plots in the same process may have advanced the counter, so the start is looked up,
  // not assumed. If the first colour is hue 0.3, the expected order is 0.3 to 1 and then 0, 0.1,
  // 0.2.
  const auto start = std::find(hues.begin(), hues.end(), seen[0]);
  ASSERT_NE(start, hues.end());
  std::rotate(hues.begin(), start, hues.end());
  EXPECT_EQ(seen, hues);
  // The trajectory's counter is its own, and one call keeps one colour.
  ASSERT_TRUE(state->plotMotionJointTrajectory("walk", "doctor", "head", 0, 0.2f, true));
  const GmLines& path = state->getPlotMotionGmSnLines().back()->shape();
  for (int v = 0; v < int(path.vertices.size()); v++) EXPECT_EQ(path.color_at(v), path.color_at(0));
  // Without the flag a single frame is light gray.
  ASSERT_TRUE(state->plotMotionFrameTime("walk", "doctor", 0.25f, false));
  EXPECT_EQ(state->getPlotMotionGmSnLines().back()->shape().color_at(0), GmColor::lightgray);
}

TEST_F(BlendVisualisationTest, AJointTrajectoryStepsAtSixtyHertzFromAStandingStart) {
  addMotion("walk", 5);
  auto state = state3D({{"walk", GmVec()}});
  // An end before the start means the end of the motion, a negative start becomes 0, and an end
  // past the motion stops at its length of 1. From 0.9 to 7, samples fall at 0.9 plus 0 to 5
  // steps, because a sixth step would pass 1, which gives 6 segments.
  const struct {
    float start, end;
    int segments;
    double last;  // time of the last sample
  } rows[] = {{0.0f, 0.1f, 6, 5 * 0.016667}, {0.5f, 0.0f, 30, 0.5 + 29 * 0.016667},
              {-1.0f, 0.05f, 3, 2 * 0.016667}, {0.9f, 7.0f, 6, 0.9 + 5 * 0.016667}};
  for (const auto& row : rows) {
    state->clearPlotMotion();
    ASSERT_TRUE(state->plotMotionJointTrajectory("walk", "doctor", "base", row.start, row.end,
                                                 false));
    ASSERT_EQ(state->getPlotMotionGmSnLines().size(), 1u);
    const GmLines& path = state->getPlotMotionGmSnLines()[0]->shape();
    ASSERT_EQ(segments(path), row.segments) << row.start << " " << row.end;
    // Each sample draws a line from the one before it, and the first has only itself to start
    // from. That is why there are as many segments as samples.
    EXPECT_EQ(path.vertices[0], path.vertices[1]);  // the first segment has no length
    // The base moves along x at 10 units a second.
    EXPECT_NEAR(path.vertices.back().x, 10 * row.last, 1e-3);
    EXPECT_EQ(path.color_at(0), GmColor::blue);
    EXPECT_NE(path.color_at(int(path.vertices.size()) - 1), GmColor::blue);
  }
}

TEST_F(BlendVisualisationTest, VectorFlowMarksJointsWhoseSpeedJumps) {
  // Eight frames; the base moves 1 a frame, except 4 between frames 4 and 5 and 0.25 between
  // frames 2 and 3.
  const std::vector<double> x = {0, 1, 2, 2.25, 3.25, 7.25, 8.25, 9.25};
  // Frame times are a tenth apart, so t * 10 is the frame index; rounding keeps a value such as
  // 2.9999 from picking the frame before.
  addMotion("jump", evenTimes(8, 0.7), [&](double t) { return x[size_t(std::lround(t * 10))]; });
  auto state = state3D({{"jump", GmVec()}});
  ASSERT_TRUE(state->createMotionVectorFlow("jump", "doctor", 0.5f, 1, false));
  const AvAnimationBlend::LinesList& flow = state->getVectorFlowGmSnLines();
  // Shape p - 1 shows the move from pose p to pose p + 1 for p from 1 to 6; the move from pose 0
  // to pose 1 gets no shape.
  ASSERT_EQ(flow.size(), 6u);  // F - 2
  const double raw[] = {1, 1, 0.25, 1, 4, 1, 1};
  // The mean over an interval and one neighbour on each side, with indices clamped so that an end
  // interval counts twice. Interval 4 gives (1 + 4 + 1) / 3 = 2 and interval 2 gives (1 + 0.25 +
  // 1) / 3 = 0.75.
  auto smoothed = [&](int h) {
    double sum = 0;
    for (int i = h - 1; i <= h + 1; i++) sum += raw[std::max(0, std::min(6, i))];
    return sum / 3;
  };
  for (int p = 1; p <= 6; p++) {
    const GmSnShape<GmLines>& shape = *flow[size_t(p - 1)];
    EXPECT_EQ(shape.resolution(), 2.0f);
    const GmLines& lines = shape.shape();
    ASSERT_EQ(segments(lines), 6) << p;  // every joint but the eye and the index finger
    // The base's segment is the first: from pose p to pose p + 1.
    EXPECT_NEAR(lines.vertices[0].x, x[size_t(p)], 1e-4);
    EXPECT_NEAR(lines.vertices[1].x, x[size_t(p + 1)], 1e-4);
    // The speed is compared with its local mean, and the threshold of 0.5 marks ratios above 1.5
    // or below 0.5. Interval 4 has 4 / 2 = 2 and hue 1, and interval 2 has 0.25 / 0.75, about
    // 0.33, and hue 0. Both comparisons are strict: interval 5 has exactly 1 / 2 and stays gray.
    const double ratio = raw[p] / smoothed(p);
    GmColor expected = GmColor::lightgray;
    if (ratio > 1.5)
      expected = GmColor::interphue(float(std::min(1.0, ratio - 1.5 + 0.5)));
    else if (ratio < 0.5)
      expected = GmColor::interphue(0);
    EXPECT_EQ(lines.color_at(0), expected) << p << " ratio " << ratio;
  }
  // The jump interval is marked red, the slow one blue, a steady one gray.
  EXPECT_EQ(flow[3]->shape().color_at(0), GmColor::interphue(1));
  EXPECT_EQ(flow[1]->shape().color_at(0), GmColor::interphue(0));
  EXPECT_EQ(flow[5]->shape().color_at(0), GmColor::lightgray);

  // A window far wider than the motion averages every interval, clamped at the ends, without
  // walking it.
  ASSERT_TRUE(state->createMotionVectorFlow("jump", "doctor", 0.0f, 4000000000u, true));
  EXPECT_EQ(state->getVectorFlowGmSnLines().size(), 6u);
  state->clearMotionVectorFlow();
  EXPECT_TRUE(state->getVectorFlowGmSnLines().empty());
}

TEST_F(BlendVisualisationTest, PlotTransformsTurnAboutYAndMoveToTheCharacter) {
  AvAnimationBlend3D state("space");
  EXPECT_EQ(state.getPlotMotionTransform(), GmMat());
  EXPECT_EQ(state.getPlotVectorFlowTransform(), GmMat());
  state.setChrPlotMotionTransform("doctor");
  GmMat expected;
  // The doctor's 90 degrees as an angle in radians, followed by the doctor's position as the
  // translation.
  expected.roty(3.1415927f / 2);
  expected.set_translation(GmVec(5, 0, -2));
  EXPECT_LT(dist(state.getPlotMotionTransform(), expected), 1e-6f);
  // A point on +z turns to +x under a quarter turn of heading.
  expectNear(GmVec(0, 0, 1) * state.getPlotMotionTransform(), GmVec(6, 0, -2));
  // An unknown character leaves the transform at identity. The direct form below takes its angle
  // in the unit of roty(), unlike a character's heading, which is in degrees.
  state.setChrPlotVectorFlowTransform("nobody");
  EXPECT_EQ(state.getPlotVectorFlowTransform(), GmMat());
  state.setPlotVectorFlowTransform(GmVec(1, 2, 3), 0.5f);
  expected.roty(0.5f);
  expected.set_translation(GmVec(1, 2, 3));
  EXPECT_EQ(state.getPlotVectorFlowTransform(), expected);
  state.clearPlotMotionTransform();
  state.clearPlotVectorFlowTransform();
  EXPECT_EQ(state.getPlotMotionTransform(), GmMat());
  EXPECT_EQ(state.getPlotVectorFlowTransform(), GmMat());
}

}  // namespace
