// A character loaded from a COLLADA file and switched to GPU skinning with "char <name> viewer
// deformableGPU", drawn by the headless viewer alone (it compiles the programs and poses the
// pawns in its own pictures), against the same character skinned on the CPU, frame by frame
// while a joint turns.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "assets/parser_open_collada.h"
#include "assets/sk_skin_weight.h"
#include "commands/av_command_manager.h"
#include "gm/gm_quat.h"
#include "gm/gm_sn.h"
#include "render/avm_deformable_mesh_gpu.h"
#include "render/avm_mesh_loader.h"
#include "render/avm_pawn_visual.h"
#include "render/avm_shader_manager.h"
#include "render/avm_skinning_shaders.h"
#include "render/gm_headless_viewer.h"
#include "render_gl/gl_picture_support.h"
#include "scene/av_character.h"
#include "scene/av_scene.h"
#include "scene/gm_camera.h"
#include "skeleton/av_motion.h"
#include "skeleton/av_skeleton.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_joint_quat.h"
#include "support/scratch_dir.h"

namespace {

std::string readText(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The file with its "polygons" elements (one "p" per polygon, which the geometry reader does not
// take) written as the "polylist" elements it does take: the same polygons, their vertex
// counts in a "vcount".
std::string asPolylists(const std::string& text) {
  const std::regex element(R"(<polygons([^>]*)>([\s\S]*?)</polygons>)");
  const std::regex offset(R"re(offset="(\d+)")re");
  const std::regex polygon(R"(<p>([^<]*)</p>)");
  std::string out;
  auto last = text.cbegin();
  for (std::sregex_iterator it(text.begin(), text.end(), element), end; it != end; ++it) {
    const std::string body = (*it)[2];
    int stride = 1;
    for (std::sregex_iterator o(body.begin(), body.end(), offset); o != end; ++o)
      stride = std::max(stride, std::stoi((*o)[1]) + 1);
    std::string inputs = std::regex_replace(body, polygon, "");
    std::string counts, indices;
    for (std::sregex_iterator p(body.begin(), body.end(), polygon); p != end; ++p) {
      std::istringstream numbers((*p)[1]);
      int n = 0;
      for (std::string number; numbers >> number;) {
        indices += number + " ";
        n++;
      }
      counts += std::to_string(n / stride) + " ";
    }
    out.append(last, (*it)[0].first);
    out += "<polylist" + std::string((*it)[1]) + ">" + inputs + "<vcount>" + counts + "</vcount><p>" + indices +
           "</p></polylist>";
    last = (*it)[0].second;
  }
  out.append(last, text.cend());
  return out;
}

// The joint most of the binding's weight goes to: turning it moves the most of the mesh.
SkJoint* heaviestJoint(const SkinWeight& skin) {
  std::vector<float> sums(skin.joints.size(), 0.0f);
  for (size_t k = 0; k < skin.jointIndices.size() && k < skin.weightIndices.size(); k++) {
    const int j = skin.jointIndices[k], w = skin.weightIndices[k];
    if (j >= 0 && size_t(j) < sums.size() && w >= 0 && size_t(w) < skin.weights.size()) sums[size_t(j)] += skin.weights[size_t(w)];
  }
  if (sums.empty()) return nullptr;
  return skin.joints[size_t(std::max_element(sums.begin(), sums.end()) - sums.begin())];
}

struct GpuCharacterTest : GlPictureTest {
  GpuCharacterTest() : GlPictureTest(128) {}
  // The character "bob" on the file's skeleton, with its mesh and skin weights.
  AvCharacter* load(const std::string& file) {
    AvCharacter* c = scene->createCharacter("bob", "default");
    auto* skeleton = new AvSkeleton;
    skeleton->ref();
    AvMotion unused;
    const bool read = ParserOpenCOLLADA::parse(unused, *skeleton, file, 1.0f, true, false);
    if (read) c->setSkeleton(skeleton);
    skeleton->unref();
    if (!read || loader.loadCharacterSkinWeights("bob", file, "", 1.0f) != 0 ||
        loader.loadCharacterMeshFile("bob", file, "") != 0) {
      return nullptr;
    }
    return c;
  }

  AvmMeshLoader loader;
  ScratchDir dir{"gpu_character"};
};

TEST_F(GpuCharacterTest, GpuFramesMatchTheCpuFramesWhileAJointTurns) {
  if (legacyGlContext()) GTEST_SKIP() << "no OpenGL 2.0 here";
  struct Row {
    std::string file;
    const char* package;  // where the file comes from when it is not ours
    GmVec axis;
  };
  const Row rows[] = {{std::string(AVATERA_TEST_DATA_DIR) + "/assets/skinned_strip.dae", nullptr, GmVec(0, 0, 1)},
                      {"/usr/share/assimp/models/Collada/library_animation_clips.dae", "assimp-testmodels",
                       GmVec(1, 0, 0)}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.file);
    if (!std::filesystem::exists(row.file)) {
      std::cout << "[  SKIPPED ] " << row.file << " is absent (Debian package " << row.package << ")\n";
      continue;
    }
    const std::string file = dir.file(std::filesystem::path(row.file).filename().string());
    std::ofstream(file) << asPolylists(readText(row.file));
    AvCharacter* c = load(file);
    ASSERT_NE(c, nullptr);
    auto* visual = dynamic_cast<AvmPawnVisual*>(c->getVisual());
    ASSERT_NE(visual, nullptr);
    auto* mesh = dynamic_cast<AvmDeformableMeshGPU*>(visual->deformableMesh());
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->skinWeights.size(), 1u);
    ASSERT_FALSE(mesh->staticMeshes.empty());
    ASSERT_GE(mesh->staticMeshes[0]->shape().faces.size(), 4u) << "its polygons read";
    DeformableMeshInstance& instance = visual->meshInstance();
    ASSERT_FALSE(instance.meshNodes.empty());
    SkJoint* turning = heaviestJoint(*mesh->skinWeights[0]);
    ASSERT_NE(turning, nullptr);

    AvCommandManager* commands = scene->getCommandManager();
    viewer->root(scene->getRootGroup());
    AvmShaderManager::singleton().setViewer(viewer.get());
    ASSERT_EQ(commands->execute("char bob viewer deformable"), 0);
    visual->update();
    viewer->view_all();
    // Two pictures to get going: the first registers the programs in the viewer's context, the
    // second compiles them before drawing.
    ASSERT_EQ(commands->execute("char bob viewer deformableGPU"), 0);
    viewer->render();
    viewer->render();
    ASSERT_TRUE(mesh->gpuReady);

    GmCamera* camera = viewer->get_camera();
    const GmVec center = camera->getCenter(), away = camera->getEye() - center;
    std::vector<bool> first;
    for (int frame = 0; frame < 10; frame++) {
      SCOPED_TRACE(frame);
      turning->quat()->value(GmQuat(row.axis, 0.15f * float(frame)));
      c->getSkeleton()->invalidate_global_matrices();
      // The camera backs off a little every frame: a mesh drawn with the last picture's camera
      // would not match.
      const GmVec eye = center + away * (1.0f + 0.04f * float(frame));
      camera->setEye(eye.x, eye.y, eye.z);

      AvmDeformableMeshGPU::useGPUDeformableMesh = true;
      viewer->render();
      const std::vector<bool> gpu = coverage();
      EXPECT_FALSE(instance.meshNodes[0]->visible()) << "drawn on the GPU";

      AvmDeformableMeshGPU::useGPUDeformableMesh = false;
      ASSERT_EQ(commands->execute("char bob viewer deformable"), 0);  // shows the CPU nodes again
      viewer->render();
      const std::vector<bool> cpu = coverage();
      EXPECT_TRUE(instance.meshNodes[0]->visible());

      ASSERT_GT(covered(cpu), 200);
      EXPECT_LE(differing(cpu, gpu), covered(cpu) / 100 + 1) << covered(gpu) << " covered on the GPU";
      if (frame == 0) first = cpu;
      if (frame == 9) {
        EXPECT_GT(differing(first, gpu), covered(first) / 20) << "the turn shows on the GPU";
      }
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    viewer->root(nullptr);
    scene->removeCharacter("bob");
  }
}

}  // namespace
