// Drawing read back from the headless viewer's framebuffer (Mesa's software rasteriser under
// Xvfb). Without a display every test skips.
#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "assets/sk_skin_weight.h"
#include "gm/av_test_log_capture.h"
#include "gm/gm_box.h"
#include "gm/gm_line.h"
#include "gm/gm_lines.h"
#include "gm/gm_model.h"
#include "gm/gm_quat.h"
#include "gm/gm_sn.h"
#include "gm/gm_sn_shape.h"
#include "render/avm_pawn_visual.h"
#include "render/avm_texture_manager.h"
#include "render/collada_body_support.h"
#include "render/deformable_mesh.h"
#include "render/gm_headless_viewer.h"
#include "render/gm_sa_gl_render.h"
#include "render/sk_scene.h"
#include "scene/av_character.h"
#include "scene/av_scene.h"
#include "scene/gm_camera.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_joint_quat.h"
#include "skeleton/sk_skeleton.h"
#include "support/scratch_dir.h"

namespace {

// Draws small scenes in an offscreen viewer, reads the framebuffer back as RGBA bytes and checks
// chosen pixels against the colours the geometry should leave there. The fixture owns the viewer,
// a root group and a camera framed so that world positions map to pixels by simple arithmetic. A
// test adds nodes to the group, calls draw(), then samples with at(), which reads the picture once
// per draw. After an edit the test must draw again before sampling. The later tests pose joints
// and check that bones or skinned meshes leave one pixel and arrive at another.
struct Pixel {
  int r, g, b, a;
};

// Opens a new viewer for each test. When no display opens, the skip leaves SetUp early and the
// test body does not run, so tests can use root and viewer without checking them.
class GlTest : public testing::Test {
 protected:
  // pixelOf and the literal coordinates in the tests assume 64, so changing this size means
  // reworking them as well.
  static constexpr int kSize = 64;

  void SetUp() override {
    viewer = std::make_unique<GmHeadlessViewer>(kSize, kSize);
    if (!viewer->open()) GTEST_SKIP() << "no X display (install xvfb)";
    viewer->clear_color(GmColor::blue);
    root = new GmSnGroup;
    viewer->root(root);
    // Looking down -z at the unit square around the origin, which fills the picture.
    GmCamera camera;
    camera.setEye(0, 0, 2);
    camera.setCenter(0, 0, 0);
    // At distance 2 the half height is 2 * 0.25 = 0.5, so on the plane z = 0 one world unit spans
    // all 64 pixels and the origin falls at pixel (32, 32).
    camera.setFov(2.0f * std::atan(0.25f));
    viewer->set_camera(&camera);
  }

  // Reads the framebuffer on the first call after a draw and serves later calls from that copy.
  // Rows run from the top with four bytes a pixel, so (16, 48) starts at byte (48 * 64 + 16) * 4 =
  // 12352. Coordinates are not checked and must lie in 0 to 63.
  Pixel at(int x, int y) {
    if (pixels.empty()) viewer->readPixels(pixels);
    const unsigned char* p = &pixels[(size_t(y) * kSize + size_t(x)) * 4];
    return Pixel{p[0], p[1], p[2], p[3]};
  }
  void draw() {
    // Emptying the copy is what makes at() read again; without it the checks would see the
    // previous picture.
    pixels.clear();
    viewer->render();
  }

  std::unique_ptr<GmHeadlessViewer> viewer;
  GmSnGroup* root = nullptr;
  std::vector<unsigned char> pixels;
};

// Exact match that ignores alpha, so it suits the clear colour and emissive materials but not lit
// surfaces.
bool is(const Pixel& p, int r, int g, int b) { return p.r == r && p.g == g && p.b == b; }

// The box's front face is at z = 0.25, 1.75 from the eye, so it reaches about 0.25 * 2 / 1.75 * 64
// = 18 pixels either side of the centre and leaves the corners of the picture clear.
GmSnShape<GmBox>* unlit_box(const GmColor& c) {
  auto* box = new GmSnShape<GmBox>(new GmBox(GmVec(-0.25f, -0.25f, -0.25f), GmVec(0.25f, 0.25f, 0.25f)));
  GmMaterial m;
  // All emission: the colour is exact whatever the light.
  m.ambient = m.diffuse = m.specular = GmColor::black;
  m.emission = c;
  box->material(m);
  return box;
}

}  // namespace

TEST_F(GlTest, ABoxFillsTheCentreAndWireframeLeavesItClear) {
  auto* box = unlit_box(GmColor::red);
  root->add(box);
  draw();
  EXPECT_TRUE(is(at(32, 32), 255, 0, 0)) << at(32, 32).r << " " << at(32, 32).b;
  EXPECT_TRUE(is(at(1, 1), 0, 0, 255));
  EXPECT_TRUE(is(at(62, 62), 0, 0, 255));
  // In this mode the middle of the front face is not filled, so the pixel that was red shows the
  // clear colour.
  box->render_mode(3);
  draw();
  EXPECT_TRUE(is(at(32, 32), 0, 0, 255));
}

TEST_F(GlTest, LineSetsChangeColourWhereTheirIndicesSay) {
  auto* node = new GmSnShape<GmLines>;
  GmLines& lines = node->shape();
  // Rows y = 0.4, 0.2 (a strip), 0; colour 1 from vertex 0 on, colour 0 from vertex 6 on.
  lines.vertices = {GmVec(-0.4f, 0.4f, 0), GmVec(0.4f, 0.4f, 0),  GmVec(-0.4f, 0.2f, 0), GmVec(0, 0.2f, 0),
                    GmVec(0.2f, 0.2f, 0),  GmVec(0.4f, 0.2f, 0),  GmVec(-0.4f, 0, 0),    GmVec(0.4f, 0, 0)};
  lines.colors = {GmColor::green, GmColor::red};
  // Read in pairs: a negative second number -(c + 1) switches to colour c at the first number's
  // vertex, so 0, -2 selects red and 6, -1 selects green. The pair 2, 5 joins vertices 2 to 5 into
  // one strip. Vertices 0, 1 and 6, 7 are in no strip and form lines of their own.
  lines.indices = {0, -2, 2, 5, 6, -1};
  node->resolution(3);
  root->add(node);
  draw();
  viewer->writePng("/tmp/dbg_lines.png");
  // Rows are counted from the top: y = 0.4 is 0.1 of the picture above its middle.
  EXPECT_TRUE(is(at(32, 32 - int(0.4f * kSize)), 255, 0, 0));
  // Pixel 40 is x = 0.125, between vertices 3 and 4. Separate segments 2-3 and 4-5 would leave a
  // gap there, so red shows that the strip is joined.
  EXPECT_TRUE(is(at(40, 32 - int(0.2f * kSize)), 255, 0, 0));
  EXPECT_TRUE(is(at(32, 32), 0, 255, 0));

  // Edited without being marked: its display list is replayed as it was.
  lines.colors[1] = GmColor::white;
  draw();
  EXPECT_TRUE(is(at(32, 32 - int(0.4f * kSize)), 255, 0, 0));
  node->changed(true);
  draw();
  EXPECT_TRUE(is(at(32, 32 - int(0.4f * kSize)), 255, 255, 255));
}

TEST_F(GlTest, ACheckerTextureShowsBothTexelsAndBadIndicesSkipTheirFace) {
  const ScratchDir dir("gl_checker");
  // 2 x 2: red and green on the bottom row, blue and white above (rows as stored, top first).
  {
    const unsigned char texels[] = {0, 0, 255, 255, 255, 255, 255, 0, 0, 0, 255, 0};
    png_image image;
    // libpng's simplified API expects the structure zeroed before the version and the other fields
    // are set.
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    image.width = 2;
    image.height = 2;
    image.format = PNG_FORMAT_RGB;
    ASSERT_TRUE(png_image_write_to_file(&image, dir.file("checker.png").c_str(), 0, texels, 0, nullptr));
  }
  // The name given here has to equal the one in diffuse_textures below, since that is how the
  // material's texture is found.
  AvmTextureManager::singleton().loadTexture(0, "gl_checker.png", dir.file("checker.png"));
  auto* model = new GmModel;
  model->vertices = {GmVec(-0.5f, -0.5f, 0), GmVec(0.5f, -0.5f, 0), GmVec(0.5f, 0.5f, 0), GmVec(-0.5f, 0.5f, 0)};
  model->faces = {GmModel::Face(0, 1, 2), GmModel::Face(0, 2, 3)};
  model->normals = {GmVec(0, 0, 1)};
  model->face_normals = {GmModel::Face(0, 0, 0), GmModel::Face(0, 0, 0)};
  model->texcoords = {GmVec2(0, 0), GmVec2(1, 0), GmVec2(1, 1), GmVec2(0, 1)};
  // Both faces index the texture coordinates just as they index the vertices, so the image is
  // stretched once over the square, which fills the picture.
  model->face_texcoords = {GmModel::Face(0, 1, 2), GmModel::Face(0, 2, 3)};
  GmMaterial white;
  white.ambient = white.diffuse = GmColor::white;
  model->materials = {white};
  model->material_names = {"checker"};
  model->diffuse_textures["checker"] = "gl_checker.png";
  model->validate();
  root->add(new GmSnShape<GmModel>(model));
  draw();
  // Pixel (16, 48) is world (-0.25, -0.25), texture coordinate (0.25, 0.25), the middle of the red
  // texel; (48, 16) gives (0.75, 0.75), the middle of the white one. The material is lit, so the
  // checks use thresholds instead of exact colours.
  const Pixel bottom_left = at(16, 48), top_right = at(48, 16);
  EXPECT_GT(bottom_left.r, 150);
  EXPECT_LT(bottom_left.g, 60);
  EXPECT_GT(top_right.r, 150);
  EXPECT_GT(top_right.g, 150);
  EXPECT_TRUE(AvmTextureManager::singleton().findTexture(0, "gl_checker.png")->hasBuild());

  // A corner past the texture coordinates: that face is left out, the other is drawn.
  model->face_texcoords[1] = GmModel::Face(0, 2, 9);
  // The complaint about the index goes to standard output, so the capture is kept to this one
  // draw.
  testing::internal::CaptureStdout();
  draw();
  const std::string said = testing::internal::GetCapturedStdout();
  EXPECT_NE(said.find("(checker): ft 0 2 9 is bigger than T size 4"), std::string::npos) << said;
  EXPECT_TRUE(is(at(8, 16), 0, 0, 255));
  // Pixel (48, 48) is world (0.25, -0.25), below the diagonal and so in face 0, where the green
  // texel lies.
  EXPECT_GT(at(48, 48).r + at(48, 48).g, 150);
}

TEST_F(GlTest, APickingRayThroughAPixelFindsTheFaceDrawnThere) {
  auto* node = new GmSnShape<GmModel>;
  GmModel& m = node->shape();
  m.make_box(GmBox(GmVec(-0.3f, -0.3f, -0.3f), GmVec(0.3f, 0.3f, 0.3f)));
  root->add(node);
  draw();
  GmVec p1, p2;
  viewer->get_camera()->get_ray(0.1f, 0.1f, p1, p2);
  const int face = m.pick_face(GmLine(p1, p2));
  // Stops the test when the ray hits nothing, as the checks below need a face.
  ASSERT_GE(face, 0);
  // The front faces of the box are 4 and 5 (z = 0.3).
  EXPECT_TRUE(face == 4 || face == 5) << face;
  // The ray also leaves through the back at z = -0.3; getting 0.3 shows that the hit nearest the
  // eye is returned.
  EXPECT_NEAR(m.intersectLine(GmLine(p1, p2)).z, 0.3f, 1e-4);
}

// Draws the same node twice and counts the matching log lines, so a report repeated on every frame
// would fail. The name in brackets is the one Strange passes to its base.
TEST_F(GlTest, AnUnregisteredShapeIsReportedOnceAndNotDrawn) {
  struct Strange : GmSnShapeBase {
    Strange() : GmSnShapeBase("Strange") {}
    void get_bounding_box(GmBox& box) const override { box.set_empty(); }
  };
  root->add(new Strange);
  AvTestLogCapture log;
  draw();
  draw();
  int reports = 0;
  for (const std::string& line : log.lines) reports += line.find("GmSaGlRender: shape [Strange] not registered!") != std::string::npos;
  EXPECT_EQ(reports, 1);
}

TEST_F(GlTest, TheSpiderIsDrawnWithItsTexturesAndItsPictureWrittenAsPng) {
  const std::string spider = "/usr/share/assimp/models/OBJ/spider.obj";
  if (!std::filesystem::exists(spider)) GTEST_SKIP() << "assimp-testmodels is not installed";
  // A larger viewer of its own replaces the fixture's 64-pixel one here, and view_all() frames the
  // model whatever its size.
  GmHeadlessViewer big(256, 256);
  ASSERT_TRUE(big.open());
  big.clear_color(GmColor::black);
  auto* node = new GmSnShape<GmModel>;
  ASSERT_TRUE(node->shape().import_obj(spider.c_str()));
  auto* group = new GmSnGroup;
  group->add(node);
  big.root(group);
  big.view_all();
  big.render();
  std::vector<unsigned char> rgba;
  ASSERT_TRUE(big.readPixels(rgba));
  size_t drawn = 0;
  // A pixel counts as drawn when its channels sum to more than 30 over the black background. The
  // bounds ask for more than 3276 of the 65536 pixels but not all of them.
  for (size_t i = 0; i < rgba.size(); i += 4) drawn += rgba[i] + rgba[i + 1] + rgba[i + 2] > 30;
  EXPECT_GT(drawn, size_t(256 * 256 / 20));
  EXPECT_LT(drawn, size_t(256 * 256));

  const ScratchDir dir("gl_spider");
  const std::string png = dir.file("spider.png");
  ASSERT_TRUE(big.writePng(png));
  png_image image;
  std::memset(&image, 0, sizeof(image));
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, png.c_str()));
  // The format must be chosen before PNG_IMAGE_SIZE, which works out the buffer from it: 256 * 256
  // * 4 = 262144 bytes, the same layout as readPixels, so the two vectors can be compared whole.
  image.format = PNG_FORMAT_RGBA;
  std::vector<unsigned char> back(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, back.data(), 0, nullptr));
  EXPECT_EQ(back, rgba);
}

namespace {

// Where a point in world coordinates lands in the 64-pixel picture of GlTest's camera.
void pixelOf(const GmVec& p, int& x, int& y) {
  // One unit is 64 pixels and y is flipped because rows count from the top: (0, 0.25) lands on
  // (32, 16). This holds for points on z = 0 only.
  x = int(std::lround(32.0f + p.x * 64.0f));
  y = int(std::lround(32.0f - p.y * 64.0f));
}

}  // namespace

TEST_F(GlTest, ASkeletonDrawingFollowsItsJointsWhenUpdated) {
  auto* skeleton = new SkSkeleton;
  // The test keeps its own reference until the final unref, because it still uses the skeleton
  // after handing it to the scene node.
  skeleton->ref();
  SkJoint* hip = skeleton->add_joint(SkJoint::TypeQuat);
  SkJoint* knee = skeleton->add_joint(SkJoint::TypeQuat, 0);
  knee->offset(GmVec(0, 0.4f, 0));
  auto* scene = new SkScene;
  scene->init(skeleton);
  // A bone thick enough to hit whole pixels at this small scale.
  scene->set_skeleton_radius(0.05f);
  root->add(scene);

  const GmVec midBone(0, 0.25f, 0);
  int ux, uy;
  pixelOf(midBone, ux, uy);
  draw();
  EXPECT_FALSE(is(at(ux, uy), 0, 0, 255)) << "the bone up the middle";
  EXPECT_TRUE(is(at(32 + 20, 32 + 20), 0, 0, 255));

  hip->quat()->active(true);
  hip->quat()->value(GmQuat(GmVec(0, 0, 1), float(M_PI / 2)));
  scene->update();
  // hip->gmat() must already hold the turned pose when the expected pixel is worked out from it
  // below.
  skeleton->update_global_matrices();
  int tx, ty;
  pixelOf(midBone * hip->gmat(), tx, ty);
  // A quarter turn about z takes (0, 0.25) to (-0.25, 0), from pixel (32, 16) to (16, 32), a
  // distance of 32 here. Were the two pixels the same, the checks below would contradict each
  // other.
  ASSERT_GT(std::abs(tx - ux) + std::abs(ty - uy), 10) << "the turn moves the bone's middle";
  draw();
  EXPECT_TRUE(is(at(ux, uy), 0, 0, 255)) << "the bone left the middle";
  EXPECT_FALSE(is(at(tx, ty), 0, 0, 255)) << "and lies where the hip's matrix takes it";
  skeleton->unref();
}

TEST_F(GlTest, ASkinnedMeshTurnsWithItsJointInThePicture) {
  auto* skeleton = new SkSkeleton;
  skeleton->ref();
  SkJoint* hip = skeleton->add_joint(SkJoint::TypeQuat);
  hip->name("hip");
  hip->quat()->active(true);
  skeleton->updateJointMap();
  skeleton->update_global_matrices();
  // A small square above the hip, bound to it alone.
  auto* rest = new GmModel;
  rest->name = "Patch";
  rest->vertices = {GmVec(-0.05f, 0.2f, 0), GmVec(0.05f, 0.2f, 0), GmVec(0.05f, 0.3f, 0), GmVec(-0.05f, 0.3f, 0)};
  rest->faces = {GmModel::Face(0, 1, 2), GmModel::Face(0, 2, 3)};
  GmMaterial lit;
  lit.ambient = lit.diffuse = lit.specular = GmColor::black;
  lit.emission = GmColor::red;
  rest->materials = {lit};
  rest->validate();
  auto* skinned = new GmModel(*rest);
  skinned->name = rest->name;
  DeformableMesh mesh;
  mesh.setSkeleton(skeleton);
  mesh.meshVisible = true;
  mesh.addMeshPair(new GmSnShape<GmModel>(rest), new GmSnShape<GmModel>(skinned));
  mesh.dynamicMeshes[0]->visible(true);
  auto* binding = new SkinWeight;
  // Has to equal the rest mesh's name, which ties this binding to the mesh pair.
  binding->sourceMesh = "Patch";
  binding->jointNames = {"hip"};
  binding->joints = {hip};
  binding->bindPoseMats = {hip->gmat().inverse()};
  // One influence for each of the four vertices. The two index lists run in step, one entry per
  // influence: each names joint 0, the hip, and weight 0, the single 1.0.
  binding->influenceCounts = {1, 1, 1, 1};
  binding->jointIndices = {0, 0, 0, 0};
  binding->weightIndices = {0, 0, 0, 0};
  binding->weights = {1.0f};
  mesh.skinWeights.push_back(binding);
  root->add(mesh.dynamicMeshes[0]);

  mesh.update();
  draw();
  EXPECT_TRUE(is(at(32, 16), 255, 0, 0)) << "above the hip";
  EXPECT_TRUE(is(at(16, 32), 0, 0, 255));

  hip->quat()->value(GmQuat(GmVec(0, 0, 1), float(M_PI / 2)));
  // Changing the joint's value is followed by marking the global matrices stale, so that
  // mesh.update() skins with the new pose.
  skeleton->invalidate_global_matrices();
  mesh.update();
  draw();
  EXPECT_TRUE(is(at(32, 16), 0, 0, 255)) << "the patch left its place";
  EXPECT_TRUE(is(at(16, 32), 255, 0, 0)) << "and turned a quarter to the left";
  // The group belongs to the fixture and outlives the local mesh, so the node is taken out while
  // the mesh still exists.
  root->remove_all();
  skeleton->unref();
}

// A character's COLLADA mesh in the scene, drawn through the scene's root group: the viewer poses
// and skins it before drawing, so turning a joint changes the picture.
TEST_F(GlTest, ACharactersColladaMeshChangesThePictureWhenItsJointTurns) {
  AvScene* scene = AvScene::getScene();
  auto body = std::make_unique<ColladaBody>();
  ASSERT_TRUE(body->load(std::string(AVATERA_TEST_DATA_DIR) + "/assets/skinned_strip.dae"));
  AvCharacter* character = scene->createCharacter("strip", "default");
  character->setSkeleton(body->skeleton);
  auto* visual = dynamic_cast<AvmPawnVisual*>(character->getVisual());
  ASSERT_NE(visual, nullptr);
  visual->setDeformableMesh(std::move(body->mesh));
  // Only the mesh: the skeleton drawing would cover the places looked at.
  visual->skeletonScene()->visible(false);
  viewer->root(scene->getRootGroup());
  // Four units of the strip's plane across the picture, from y = -0.5 to 3.5.
  GmCamera camera;
  camera.setEye(0, 1.5f, 8);
  camera.setCenter(0, 1.5f, 0);
  // At distance 8 the half height is 8 * 0.25 = 2, which gives 16 pixels a unit, the scale used in
  // the lambda below.
  camera.setFov(2.0f * std::atan(0.25f));
  viewer->set_camera(&camera);
  auto pixel = [](float x, float y) { return std::make_pair(int(32 + x * 16), int(32 - (y - 1.5f) * 16)); };
  // These come to pixels (40, 16), (32, 48) and (57, 16): on the part the tip moves, on the part
  // that stays with the root, and beside the strip.
  const auto upper = pixel(0.5f, 2.5f), lower = pixel(0.0f, 0.5f), outside = pixel(1.6f, 2.5f);

  draw();
  EXPECT_FALSE(is(at(upper.first, upper.second), 0, 0, 255)) << "the upper part at rest";
  EXPECT_FALSE(is(at(lower.first, lower.second), 0, 0, 255));
  EXPECT_TRUE(is(at(outside.first, outside.second), 0, 0, 255));

  SkJoint* tip = character->getSkeleton()->search_joint("tip");
  tip->quat()->value(GmQuat(GmVec(0, 0, 1), float(M_PI / 2)));
  character->getSkeleton()->invalidate_global_matrices();
  draw();
  EXPECT_TRUE(is(at(upper.first, upper.second), 0, 0, 255)) << "the tip's part swung away";
  EXPECT_FALSE(is(at(lower.first, lower.second), 0, 0, 255)) << "the root's part stays";
  // Users go before what they use: the viewer drops the scene's group, then the character goes
  // before the body whose skeleton it was given, and the scene is destroyed last.
  viewer->root(nullptr);
  scene->removeCharacter("strip");
  body.reset();
  AvScene::destroyScene();
}
