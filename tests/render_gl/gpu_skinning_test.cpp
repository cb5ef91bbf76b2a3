// Skinned meshes drawn by the skinning program in the headless viewer's GL context (Mesa under
// Xvfb), against the same mesh skinned on the CPU; and the cases that must fall back to the CPU.
#include "render/avm_deformable_mesh_gpu.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "assets/sk_skin_weight.h"
#include "gm/av_test_log_capture.h"
#include "gm/gm_quat.h"
#include "gm/gm_sn.h"
#include "render/avm_shader_manager.h"
#include "render/avm_skinning_shaders.h"
#include "render/gm_headless_viewer.h"
#include "render_gl/gl_picture_support.h"
#include "render/skin_binding_support.h"
#include "scene/av_scene.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_joint_quat.h"
#include "skeleton/sk_skeleton.h"

namespace {

constexpr int kSize = 96;

// A strip two units tall along y, bound to a hip at the origin and a knee one unit up (half and
// half at the knee), with extra unused joint names up to jointNames.
struct Strip {
  explicit Strip(int jointNames = 2) {
    skeleton = new SkSkeleton;
    skeleton->ref();
    const char* names[] = {"hip", "knee"};
    for (int i = 0; i < 2; i++) {
      SkJoint* j = skeleton->add_joint(SkJoint::TypeQuat, i - 1);
      j->name(names[i]);
      if (i > 0) j->offset(GmVec(0, 1, 0));
      j->quat()->active(true);
    }
    skeleton->updateJointMap();
    skeleton->update_global_matrices();

    GmModel model;
    model.name = "strip";
    std::vector<std::vector<std::pair<int, float>>> influences;
    const int rows = 9;
    for (int r = 0; r < rows; r++) {
      const float y = 2.0f * float(r) / float(rows - 1);
      for (float x : {-0.25f, 0.25f}) {
        model.vertices.push_back(GmVec(x, y, 0));
        if (y < 0.99f) influences.push_back({{0, 1.0f}});
        else if (y > 1.01f) influences.push_back({{1, 1.0f}});
        else influences.push_back({{0, 0.5f}, {1, 0.5f}});
      }
    }
    model.normals.push_back(GmVec(0, 0, 1));
    for (int r = 0; r + 1 < rows; r++) {
      const int a = 2 * r;
      model.faces.push_back(GmModel::Face(a, a + 1, a + 3));
      model.faces.push_back(GmModel::Face(a, a + 3, a + 2));
      model.face_normals.push_back(GmModel::Face(0, 0, 0));
      model.face_normals.push_back(GmModel::Face(0, 0, 0));
    }
    GmMaterial bright;
    bright.diffuse = GmColor(230, 230, 230, 255);
    bright.ambient = GmColor(200, 200, 200, 255);
    model.materials.push_back(bright);
    model.face_materials.assign(model.faces.size(), 0);
    mesh.addMeshPair(new GmSnShape<GmModel>(new GmModel(model)), new GmSnShape<GmModel>(new GmModel(model)));

    auto* b = new SkinWeight;
    b->sourceMesh = "strip";
    for (int i = 0; i < jointNames; i++) {
      SkJoint* joint = i < 2 ? skeleton->joints()[size_t(i)] : nullptr;
      b->jointNames.push_back(joint ? std::string(joint->name()) : "extra" + std::to_string(i));
      b->joints.push_back(joint);
      GmMat bind;
      bind.identity();
      if (joint) bind = joint->gmat().inverse();
      b->bindPoseMats.push_back(bind);
    }
    addInfluences(*b, influences);
    mesh.skinWeights.push_back(b);
    mesh.setSkeleton(skeleton);
    mesh.meshVisible = true;
    mesh.meshName = "strip";
    root->ref();
    root->add(mesh.dynamicMeshes[0]);
  }
  ~Strip() {
    root->unref();
    skeleton->unref();
  }
  void bend(float angle) {
    skeleton->joints()[1]->quat()->value(GmQuat(GmVec(0, 0, 1), angle));
    skeleton->invalidate_global_matrices();
  }
  SkSkeleton* skeleton;
  AvmDeformableMeshGPU mesh;
  GmSnGroup* root = new GmSnGroup;
};

struct GpuSkinningTest : GlPictureTest {
  GpuSkinningTest() : GlPictureTest(kSize) {}
  // What the host does in its GL context before drawing: the programs are compiled there.
  void prepareShaders() {
    AvmShaderManager& manager = AvmShaderManager::singleton();
    manager.setViewer(viewer.get());
    if (manager.initOpenGL() && manager.initGLExtension()) AvmDeformableMeshGPU::initShaderProgram();
    manager.buildShaders();
  }
  // The same at the texture-buffer level, which the extension check never gives: set here.
  void prepareTextureBufferShaders() {
    AvmShaderManager& manager = AvmShaderManager::singleton();
    manager.setViewer(viewer.get());
    ASSERT_TRUE(manager.initOpenGL() && manager.initGLExtension());
    AvmShaderManager::shaderSupport = 0;
    AvmDeformableMeshGPU::initShaderProgram();
    manager.buildShaders();
    AvmShaderProgram* program = manager.getShader(kSkinBasicProgram);
    ASSERT_NE(program, nullptr);
    ASSERT_TRUE(program->built());
    ASSERT_NE(program->vertexSource().find("samplerBuffer"), std::string::npos);
  }
  // The covered pixels (not the clear colour), after the mesh's update drew or skinned it.
  std::vector<bool> picture(Strip& strip) {
    viewer->root(strip.root);
    strip.mesh.update();  // hides or shows the skinned node; a GPU draw here is cleared below
    viewer->render();
    strip.mesh.update();  // draws on the GPU with the camera the picture was framed with
    return coverage();
  }
  // The same for an instance, which draws or skins its mesh posed by its own skeleton.
  std::vector<bool> picture(AvmDeformableMeshGPUInstance& instance) {
    instance.update();
    viewer->render();
    instance.update();
    return coverage();
  }
  std::vector<bool> cpuPicture(Strip& strip) {
    AvmDeformableMeshGPU::useGPUDeformableMesh = false;
    strip.mesh.dynamicMeshes[0]->visible(true);
    return picture(strip);
  }
  void frame(Strip& strip) {
    viewer->root(strip.root);
    AvmDeformableMeshGPU::useGPUDeformableMesh = false;
    strip.mesh.dynamicMeshes[0]->visible(true);
    strip.mesh.update();
    viewer->view_all();
  }
};

TEST_F(GpuSkinningTest, GpuPictureMatchesTheCpuPictureOfTheBentStrip) {
  if (legacyGlContext()) GTEST_SKIP() << "no OpenGL 2.0 here";
  Strip strip;
  prepareShaders();
  frame(strip);
  strip.bend(1.0f);
  const std::vector<bool> cpu = cpuPicture(strip);
  ASSERT_GT(covered(cpu), 200);

  AvmDeformableMeshGPU::useGPUDeformableMesh = true;
  const std::vector<bool> gpu = picture(strip);
  ASSERT_TRUE(strip.mesh.gpuReady);
  EXPECT_FALSE(strip.mesh.dynamicMeshes[0]->visible()) << "the GPU draws it, the CPU node is hidden";
  EXPECT_EQ(strip.mesh.transformBuffer.size(), strip.mesh.boneJoints.size());
  EXPECT_LE(differing(cpu, gpu), covered(cpu) / 100 + 1) << covered(gpu) << " covered on the GPU";

  // The unbent strip covers other pixels: the GPU follows the skeleton, not the rest pose.
  strip.bend(0.0f);
  const std::vector<bool> straight = picture(strip);
  EXPECT_GT(differing(straight, gpu), covered(cpu) / 10);

  // Drawn once more with a bend: the state left behind is that of fixed-function drawing.
  strip.bend(1.0f);
  // Texture names the texture manager has not loaded switch their maps off; the draw goes on.
  ASSERT_EQ(strip.mesh.subMeshes.size(), 1u);
  strip.mesh.subMeshes[0]->texName = "missing.png";
  strip.mesh.subMeshes[0]->normalMapName = "missing_normal.png";
  EXPECT_LE(differing(cpu, picture(strip)), covered(cpu) / 100 + 1);
  const GLuint skin = GLuint(AvmShaderManager::singleton().getShader(kSkinBasicProgram)->programID());
  for (const char* name : {"useTexture", "useNormalMap", "useSpecularMap", "useShadowMap"}) {
    GLint value = -1;
    glGetUniformiv(skin, glGetUniformLocation(skin, name), &value);
    EXPECT_EQ(value, 0) << name;
  }
  glCullFace(GL_FRONT);
  picture(strip);
  GLint active = 0, program = -1, cull = 0;
  glGetIntegerv(GL_CULL_FACE_MODE, &cull);
  EXPECT_EQ(cull, GL_FRONT) << "without a shadow map culling is left as it was";
  glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
  glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  EXPECT_EQ(active, GL_TEXTURE0);
  EXPECT_EQ(program, 0);
  EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
  EXPECT_FALSE(glIsEnabled(GL_NORMAL_ARRAY));
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  EXPECT_FALSE(glIsEnabled(GL_ALPHA_TEST));
  for (GLuint a = 0; a < 8; a++) {
    GLint enabled = 1;
    glGetVertexAttribiv(a, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    EXPECT_EQ(enabled, 0) << "attribute " << a;
  }
}

// The host's shadow map darkens what its depth says is behind: all far (1) lights the strip as
// without one, all near (0) leaves it black. Texture matrix 7 is the host's shadow projection;
// here it puts every point at depth 0.5.
TEST_F(GpuSkinningTest, ShadowMapDarkensWhatItsDepthHides) {
  if (legacyGlContext()) GTEST_SKIP() << "no OpenGL 2.0 here";
  Strip strip;
  prepareShaders();
  frame(strip);
  strip.bend(1.0f);
  AvmDeformableMeshGPU::useGPUDeformableMesh = true;
  const std::vector<bool> unshadowed = picture(strip);

  glActiveTexture(GL_TEXTURE7);
  glMatrixMode(GL_TEXTURE);
  const GLfloat depthHalf[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0.5f, 1};
  glLoadMatrixf(depthHalf);
  glMatrixMode(GL_MODELVIEW);
  glActiveTexture(GL_TEXTURE0);
  GLuint depth = 0;
  glGenTextures(1, &depth);
  glBindTexture(GL_TEXTURE_2D, depth);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
  glBindTexture(GL_TEXTURE_2D, 0);
  AvmDeformableMeshGPU::shadowMapID = depth;
  struct Row {
    float depth;
    bool lit;
  };
  for (const Row& row : {Row{1.0f, true}, Row{0.0f, false}}) {
    SCOPED_TRACE(row.depth);
    const std::vector<float> texels(16, row.depth);
    glBindTexture(GL_TEXTURE_2D, depth);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, 4, 4, 0, GL_DEPTH_COMPONENT, GL_FLOAT, texels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_LE(differing(unshadowed, picture(strip)), 2) << "shadows change colours, not coverage";
    std::vector<unsigned char> rgba;
    ASSERT_TRUE(viewer->readPixels(rgba));
    int lit = 0;
    for (size_t p = 0; p < unshadowed.size(); p++) {
      if (unshadowed[p]) lit += rgba[4 * p] + rgba[4 * p + 1] + rgba[4 * p + 2] > 30;
    }
    if (row.lit) {
      EXPECT_GT(lit, covered(unshadowed) / 2);
    } else {
      EXPECT_EQ(lit, 0);
    }
    const GLuint skin = GLuint(AvmShaderManager::singleton().getShader(kSkinBasicProgram)->programID());
    GLint use = -1, unit = -1, compare = -1;
    glGetUniformiv(skin, glGetUniformLocation(skin, "useShadowMap"), &use);
    glGetUniformiv(skin, glGetUniformLocation(skin, "tex"), &unit);
    glBindTexture(GL_TEXTURE_2D, depth);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, &compare);
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(use, 1);
    EXPECT_EQ(unit, 7);
    EXPECT_EQ(compare, GL_NONE) << "depths are read as they are";
  }
  AvmDeformableMeshGPU::shadowMapID = ~0u;
  glDeleteTextures(1, &depth);
  glActiveTexture(GL_TEXTURE7);
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glActiveTexture(GL_TEXTURE0);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// At the texture-buffer level the bone matrices go through a buffer texture, which holds more
// bones than the uniform array: 141 bones are drawn on the GPU, bent where the skeleton says.
TEST_F(GpuSkinningTest, TextureBufferLevelDrawsTheBentStripWithMoreBonesThanTheUniformArray) {
  if (legacyGlContext()) GTEST_SKIP() << "no OpenGL 2.0 here";
  Strip strip(141);
  prepareTextureBufferShaders();
  frame(strip);
  strip.bend(1.0f);
  const std::vector<bool> cpu = cpuPicture(strip);
  ASSERT_GT(covered(cpu), 200);

  AvTestLogCapture log;
  AvmDeformableMeshGPU::useGPUDeformableMesh = true;
  const std::vector<bool> gpu = picture(strip);
  ASSERT_TRUE(strip.mesh.gpuReady);
  ASSERT_NE(strip.mesh.transformTexture, nullptr);
  EXPECT_TRUE(strip.mesh.transformTexture->valid());
  EXPECT_EQ(strip.mesh.transformTexture->count(), 16 * strip.mesh.boneJoints.size());
  EXPECT_GT(strip.mesh.boneJoints.size(), size_t(AvmDeformableMeshGPU::kMaxBones));
  EXPECT_FALSE(strip.mesh.dynamicMeshes[0]->visible()) << "the GPU draws it, the CPU node is hidden";
  EXPECT_LE(differing(cpu, gpu), covered(cpu) / 100 + 1) << covered(gpu) << " covered on the GPU";
  for (const std::string& line : log.lines) EXPECT_EQ(line.find("bones are more"), std::string::npos) << line;

  // The matrices are rewritten every frame: unbent, the strip covers other pixels.
  strip.bend(0.0f);
  EXPECT_GT(differing(picture(strip), gpu), covered(cpu) / 10);
  strip.bend(1.0f);
  EXPECT_LE(differing(cpu, picture(strip)), covered(cpu) / 100 + 1);
  GLint active = 0, buffer = -1, program = -1;
  glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
  glGetIntegerv(GL_TEXTURE_BINDING_BUFFER, &buffer);
  glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  EXPECT_EQ(active, GL_TEXTURE0);
  EXPECT_EQ(buffer, 0) << "the buffer texture is not left bound on unit 0";
  EXPECT_EQ(program, 0);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// An instance at the texture-buffer level draws through its own transform texture and makes a
// new one, saying the old one is gone, when it is given a mesh again.
TEST_F(GpuSkinningTest, TextureBufferInstanceMakesItsTransformTextureAnewForANewMesh) {
  if (legacyGlContext()) GTEST_SKIP() << "no OpenGL 2.0 here";
  Strip strip;
  prepareTextureBufferShaders();
  frame(strip);
  strip.bend(1.0f);
  const std::vector<bool> cpu = cpuPicture(strip);
  strip.mesh.dynamicMeshes[0]->visible(false);
  strip.mesh.meshVisible = false;  // only the instance draws from here on

  AvmDeformableMeshGPUInstance instance;
  instance.setDeformableMesh(&strip.mesh, strip.root);
  instance.setSkeleton(strip.skeleton);
  instance.setVisibility(1);
  AvmDeformableMeshGPU::useGPUDeformableMesh = true;
  EXPECT_LE(differing(cpu, picture(instance)), covered(cpu) / 100 + 1);
  ASSERT_TRUE(instance.bufferReady);
  ASSERT_NE(instance.transformTexture, nullptr);
  EXPECT_NE(instance.transformTexture.get(), strip.mesh.transformTexture.get()) << "its own, not its mesh's";
  EXPECT_EQ(instance.transformTexture->count(), 16 * strip.mesh.boneJoints.size());
  EXPECT_EQ(instance.transformTexture->name(), "Transform");
  const unsigned int old = instance.transformTexture->bufferID();

  instance.setDeformableMesh(&strip.mesh, strip.root);
  testing::internal::CaptureStdout();
  EXPECT_LE(differing(cpu, picture(instance)), covered(cpu) / 100 + 1);
  const std::string said = testing::internal::GetCapturedStdout();
  char expected[64];
  std::snprintf(expected, sizeof(expected), "%10s (%d) is now destroied\n", "Transform", int(old));
  EXPECT_EQ(said, expected);
  EXPECT_TRUE(instance.bufferReady);
  ASSERT_NE(instance.transformTexture, nullptr);

  std::snprintf(expected, sizeof(expected), "%10s (%d) is now destroied\n", "Transform",
                int(instance.transformTexture->bufferID()));
  testing::internal::CaptureStdout();
  instance.deleteTransformTexture();
  instance.deleteTransformTexture();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), expected) << "once: the second call has nothing to delete";
  EXPECT_EQ(instance.transformTexture, nullptr);
  // Without its texture the draw cannot run: the instance skins on the CPU this frame.
  picture(instance);
  EXPECT_TRUE(instance.meshNodes[0]->visible());
}

// Whatever keeps the GPU from drawing, the CPU picture is drawn with the CPU node shown.
TEST_F(GpuSkinningTest, FallsBackToTheCpuPicture) {
  enum Case { kNoViewer, kBrokenProgram, kTooManyBones, kNoGl2 };
  struct Row {
    const char* what;
    Case which;
  };
  const Row rows[] = {{"no viewer", kNoViewer},
                      {"a program that does not compile", kBrokenProgram},
                      {"141 bones", kTooManyBones},
                      {"no OpenGL 2.0", kNoGl2}};
  for (const Row& row : rows) {
    if ((row.which == kNoGl2) != legacyGlContext()) continue;
    SCOPED_TRACE(row.what);
    AvmShaderManager::destroy_singleton();
    AvmSkinningShaders::shaderProgramsAdded = false;
    AvmShaderManager::shaderSupport = 2;
    Strip strip(row.which == kTooManyBones ? 141 : 2);
    frame(strip);
    strip.bend(1.0f);
    const std::vector<bool> cpu = cpuPicture(strip);

    AvTestLogCapture log;
    if (row.which != kNoViewer) {
      AvmShaderManager& manager = AvmShaderManager::singleton();
      manager.setViewer(viewer.get());
      if (manager.initOpenGL() && manager.initGLExtension()) AvmDeformableMeshGPU::initShaderProgram();
      if (row.which == kBrokenProgram) {
        manager.addShader(kSkinBasicProgram, "void main() { gl_Position = nonsense; }\n", "void main() {}\n", false);
      }
      manager.buildShaders();
    }
    AvmDeformableMeshGPU::useGPUDeformableMesh = true;
    strip.mesh.dynamicMeshes[0]->visible(false);
    const std::vector<bool> fallback = picture(strip);
    EXPECT_TRUE(strip.mesh.dynamicMeshes[0]->visible());
    EXPECT_EQ(differing(cpu, fallback), 0);
    EXPECT_TRUE(AvmDeformableMeshGPU::useGPUDeformableMesh) << "never cleared by the engine";
    if (row.which == kTooManyBones) {
      int lines = 0;
      for (const std::string& line : log.lines) lines += line.find("141 bones") != std::string::npos;
      EXPECT_EQ(lines, 1) << "logged once over both updates";
    }
    AvmDeformableMeshGPU::useGPUDeformableMesh = false;
  }
}

// A pawn's instance draws its own pose with its mesh's buffers, and a new mesh makes it build
// again. Everything is destroyed after the viewer's context is gone, which must not crash.
TEST_F(GpuSkinningTest, InstanceDrawsWithItsMeshBuffersAndRebuildsForANewMesh) {
  if (legacyGlContext()) GTEST_SKIP() << "no OpenGL 2.0 here";
  auto strip = std::make_unique<Strip>();
  prepareShaders();
  frame(*strip);
  strip->bend(1.0f);
  const std::vector<bool> cpu = cpuPicture(*strip);
  strip->mesh.dynamicMeshes[0]->visible(false);
  strip->mesh.meshVisible = false;  // only the instance draws from here on

  DeformableMesh plain;  // outlives the instance, which points at it last
  AvmDeformableMeshGPUInstance instance;
  instance.setDeformableMesh(&strip->mesh, strip->root);
  instance.setSkeleton(strip->skeleton);
  instance.setVisibility(1);
  ASSERT_EQ(instance.meshNodes.size(), 1u);
  AvmDeformableMeshGPU::useGPUDeformableMesh = true;
  const std::vector<bool> gpu = picture(instance);
  EXPECT_TRUE(instance.bufferReady);
  EXPECT_TRUE(strip->mesh.gpuReady) << "the instance draws with its mesh's buffers";
  EXPECT_FALSE(instance.meshNodes[0]->visible());
  EXPECT_LE(differing(cpu, gpu), covered(cpu) / 100 + 1);

  instance.setDeformableMesh(&strip->mesh, strip->root);
  EXPECT_FALSE(instance.bufferReady) << "a new mesh is built for again";
  picture(instance);
  EXPECT_TRUE(instance.bufferReady);

  // A plain mesh cannot be drawn on the GPU: the instance skins on the CPU.
  instance.setDeformableMesh(&plain, strip->root);
  instance.update();
  EXPECT_FALSE(instance.bufferReady);

  AvmShaderManager::destroy_singleton();
  viewer.reset();
  strip.reset();
}

}  // namespace
