// GLSL programs and the shader-support check, in the headless viewer's GL context (Mesa under
// Xvfb). The cases of a context without OpenGL 2.0 run as their own CTest entry, with
// MESA_GL_VERSION_OVERRIDE=1.5.
#include "render/avm_shader_manager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "gm/av_test_log_capture.h"
#include "render/avm_skinning_shaders.h"
#include "render/gm_headless_viewer.h"
#include "render_gl/gl_picture_support.h"
#include "scene/av_scene.h"
#include "support/scratch_dir.h"

namespace {

const char* const kVertex = "void main() { gl_Position = ftransform(); }\n";
const char* const kFragment = "void main() { gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0); }\n";

// Counts lines, not occurrences: each comparison adds 0 or 1, so a line that holds the text twice
// still counts once.
int count(const AvTestLogCapture& log, const std::string& text) {
  int n = 0;
  for (const std::string& line : log.lines) n += line.find(text) != std::string::npos;
  return n;
}

// A fresh manager for each test: the support level and the registry are process-wide.
struct ShaderManagerTest : testing::Test {
  // The body runs before the members go, so the capture still takes whatever the teardown logs. A
  // viewer local to a test body is already gone by then.
  ~ShaderManagerTest() override {
    AvmShaderManager::destroy_singleton();
    AvScene::destroyScene();
  }
  // The viewer draws the scene; made first, so that its start-up lines come before the capture.
  static AvmShaderManager& fresh() {
    AvScene::getScene();
    AvmShaderManager::destroy_singleton();
    return AvmShaderManager::singleton();
  }
  // Must stay declared before the log: members initialise in this order, so fresh() has finished
  // before the capture begins. Swapped, the scene's start-up lines would land in the log and break
  // the check that it is empty.
  AvmShaderManager& manager = fresh();
  AvTestLogCapture log;
};

TEST_F(ShaderManagerTest, RegistryWithoutAContext) {
  // Level 2 means that the level is not settled yet; addShader() drops what it is given until that
  // changes.
  EXPECT_EQ(AvmShaderManager::getShaderSupport(), 2);
  EXPECT_FALSE(manager.initGLExtension()) << "no viewer";
  EXPECT_TRUE(log.lines.empty());
  manager.addShader("Skin_Basic", kVertex, kFragment, false);
  EXPECT_EQ(manager.getShader("Skin_Basic"), nullptr) << "dropped while the level is not known";

  // Set by hand, since initGLExtension() cannot settle the level without a viewer. The registry
  // itself needs no GL context.
  AvmShaderManager::shaderSupport = 1;
  // The first registration has no fragment source, so a registry that kept it instead of the
  // second would fail the source check below. The size of 1 shows that a repeated name adds no
  // entry.
  manager.addShader("Skin_Basic", kVertex, nullptr, false);
  manager.addShader("Skin_Basic", kVertex, kFragment, false);
  ASSERT_EQ(manager.size(), 1u);
  AvmShaderProgram* program = manager.getShader("Skin_Basic");
  ASSERT_NE(program, nullptr);
  EXPECT_EQ(program->fragmentSource(), kFragment) << "the second registration holds";
  EXPECT_FALSE(program->built());
  EXPECT_EQ(manager.getShader("Skin_Shadow"), nullptr);

  ScratchDir dir("shader_manager");
  // The unnamed streams close at the end of their own statements, so both files are written out
  // before addShader() reads them. Its last argument, true, makes the two strings file paths
  // instead of source text.
  std::ofstream(dir.file("a.vert")) << kVertex;
  std::ofstream(dir.file("empty.frag"));
  manager.addShader("Files", dir.file("a.vert").c_str(), dir.file("empty.frag").c_str(), true);
  AvmShaderProgram* files = manager.getShader("Files");
  EXPECT_EQ(files->vertexSource(), kVertex);
  EXPECT_EQ(files->fragmentSource(), "") << "an empty file leaves the stage out";
  EXPECT_EQ(files->fragmentFile(), dir.file("empty.frag"));
  EXPECT_EQ(AvmShaderProgram::readShaderFile(dir.file("missing").c_str()), "");
  EXPECT_EQ(AvmShaderProgram::readShaderFile(nullptr), "");
  // Destroyed with programs but without a GL context: nothing is deleted, nothing crashes.
}

TEST_F(ShaderManagerTest, ProgramsBuildInTheViewersContextAndFailuresAreNotBuilt) {
  if (legacyGlContext()) GTEST_SKIP() << "the context offers no OpenGL 2.0";
  auto viewer = std::make_unique<GmHeadlessViewer>(16, 16);
  if (!viewer->open()) GTEST_SKIP() << "no X display (install xvfb)";
  manager.setViewer(viewer.get());
  EXPECT_TRUE(manager.initGLExtension());
  EXPECT_EQ(count(log, "Ready for OpenGL 2.0."), 1);
  EXPECT_EQ(AvmShaderManager::getShaderSupport(), 1);
  EXPECT_TRUE(manager.initGLExtension()) << "settled";
  EXPECT_EQ(count(log, "Ready for OpenGL 2.0."), 1);

  manager.addShader("Good", kVertex, kFragment, false);
  // Fails at the compile step, because the name it assigns is undeclared.
  manager.addShader("Broken", "void main() { gl_Position = nonsense; }\n", kFragment, false);
  // Compiles, because helper() is declared, and fails only at the link step, where no definition
  // is found. With the program above, that gives one message of each kind.
  manager.addShader("Unlinked", "void helper();\nvoid main() { helper(); gl_Position = ftransform(); }\n", kFragment,
                    false);
  manager.buildShaders();
  EXPECT_TRUE(manager.getShader("Good")->built());
  EXPECT_GE(manager.getShader("Good")->programID(), 0);
  for (const char* name : {"Broken", "Unlinked"}) {
    EXPECT_FALSE(manager.getShader(name)->built()) << name;
    EXPECT_TRUE(manager.getShader(name)->failed()) << name;
    EXPECT_EQ(manager.getShader(name)->programID(), -1) << name;
  }
  EXPECT_EQ(count(log, "ERROR: the vertex shader does not compile."), 1);
  EXPECT_EQ(count(log, "ERROR: the shader program does not link."), 1);
  // Emptied so that silence is the proof: a second attempt at either failed program would log its
  // error again.
  log.lines.clear();
  manager.buildShaders();
  EXPECT_TRUE(log.lines.empty()) << "failed programs are not tried every frame";

  // A new scene forgets the viewer: the next check runs again.
  manager.setViewer(nullptr);
  // False although the level was settled a moment ago: the answer depends on the viewer now set,
  // not on an earlier success.
  EXPECT_FALSE(manager.initGLExtension());
  manager.setViewer(viewer.get());
  log.lines.clear();
  EXPECT_TRUE(manager.initGLExtension());
  EXPECT_EQ(count(log, "Ready for OpenGL 2.0."), 1);

  // The viewer, and its context, go first: the programs' GL objects go with the context.
  viewer.reset();
  // The fixture's destructor calls this once more, so it has to cope with the manager being gone
  // already. From here on the manager reference must not be used.
  AvmShaderManager::destroy_singleton();
}

TEST_F(ShaderManagerTest, AContextWithoutOpenGl2IsCheckedThreeTimesPerViewer) {
  if (!legacyGlContext()) GTEST_SKIP() << "runs with MESA_GL_VERSION_OVERRIDE=1.5";
  auto viewer = std::make_unique<GmHeadlessViewer>(16, 16);
  if (!viewer->open()) GTEST_SKIP() << "no X display (install xvfb)";
  manager.setViewer(viewer.get());
  // Five calls give only three messages: after the third failed check the manager answers false
  // silently. Setting the viewer anew restarts the count, so the single call after it brings the
  // total to 3 + 1 = 4.
  for (int i = 0; i < 5; i++) EXPECT_FALSE(manager.initGLExtension()) << i;
  EXPECT_EQ(count(log, "OpenGL 2.0 not supported. GPU Shader will be disabled."), 3);
  EXPECT_EQ(AvmShaderManager::getShaderSupport(), 2);
  manager.setViewer(nullptr);
  manager.setViewer(viewer.get());
  EXPECT_FALSE(manager.initGLExtension());
  EXPECT_EQ(count(log, "OpenGL 2.0 not supported. GPU Shader will be disabled."), 4) << "counted anew";

  // Without the entry points nothing is compiled, and nothing is called.
  AvmShaderManager::shaderSupport = 1;
  // With the level forced to 1 the program is accepted into the registry, so it is buildShaders()
  // that has to notice the missing entry points.
  manager.addShader("Skin_Basic", kVertex, kFragment, false);
  manager.buildShaders();
  EXPECT_FALSE(manager.getShader("Skin_Basic")->built());
  EXPECT_EQ(count(log, "ERROR: OpenGL offers no shader programs; nothing compiled."), 1);
}

TEST_F(ShaderManagerTest, SkinningProgramsRegisterOnceTheLevelIsKnownAndBuild) {
  // The flag is static and outlives a test, so it is cleared here and again at the end. The skips
  // in between leave it false too, as the early call does not set it.
  AvmSkinningShaders::shaderProgramsAdded = false;
  AvmSkinningShaders::initShaderProgram();
  EXPECT_FALSE(AvmSkinningShaders::shaderProgramsAdded) << "level 2: tried again next frame";
  EXPECT_EQ(manager.size(), 0u);
  if (legacyGlContext()) GTEST_SKIP() << "the context offers no OpenGL 2.0";
  auto viewer = std::make_unique<GmHeadlessViewer>(16, 16);
  if (!viewer->open()) GTEST_SKIP() << "no X display (install xvfb)";
  manager.setViewer(viewer.get());
  ASSERT_TRUE(manager.initGLExtension());
  AvmSkinningShaders::initShaderProgram();
  EXPECT_TRUE(AvmSkinningShaders::shaderProgramsAdded);
  ASSERT_NE(manager.getShader(kSkinBasicProgram), nullptr);
  ASSERT_NE(manager.getShader(kSkinShadowProgram), nullptr);
  EXPECT_EQ(manager.getShader(kSkinBasicProgram)->vertexSource(), manager.getShader(kSkinShadowProgram)->vertexSource())
      << "one vertex shader for both";
  manager.buildShaders();
  EXPECT_TRUE(manager.getShader(kSkinBasicProgram)->built());
  EXPECT_TRUE(manager.getShader(kSkinShadowProgram)->built());
  // The texture-buffer variant compiles and links here too.
  AvmShaderProgram level0;
  // This program is not in the registry, so it is compiled directly and not by buildShaders().
  // Declared after the viewer, it is destroyed first, while the context still exists.
  level0.setSources(AvmSkinningShaders::vertexShader(0), "void main() { gl_FragColor = vec4(1.0); }\n");
  EXPECT_TRUE(level0.compileAndLink());
  EXPECT_EQ(AvmSkinningShaders::vertexShader(2), nullptr);
  AvmSkinningShaders::shaderProgramsAdded = false;
}

}  // namespace
