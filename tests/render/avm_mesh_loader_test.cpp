// Mesh files and skin weights loaded onto characters and pawns: file kinds by extension, scale
// options, COLLADA and Ogre skin weights, and the failures.
#include "render/avm_mesh_loader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "assets/parser_open_collada.h"
#include "commands/av_command_manager.h"
#include "assets/sk_skin_weight.h"
#include "gm/av_test_log_capture.h"
#include "gm/gm_quat.h"
#include "gm/gm_sn.h"
#include "skeleton/av_asset_manager.h"
#include "render/avm_pawn_visual.h"
#include "render/deformable_mesh.h"
#include "render/sk_scene.h"
#include "scene/av_character.h"
#include "scene/av_character_listener.h"
#include "scene/av_pawn.h"
#include "scene/av_scene.h"
#include "skeleton/av_motion.h"
#include "skeleton/av_skeleton.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_joint_quat.h"
#include "support/scratch_dir.h"

namespace {

// Loads small mesh files onto characters and pawns, first through the loader and then through the
// "char" commands, and checks return codes, log text and the resulting vertices. LoaderFixture
// provides the scene, a scratch folder, the captured log and characters on a plain chain or on the
// strip file's own skeleton; MeshDirectoryFixture adds mesh search paths and a change listener.
// Results are read through a pawn's visual, which leads to the deformable mesh, possibly shared
// between characters, and to the character's own instance of it. The scene is destroyed after
// every test.
bool logged(const AvTestLogCapture& log, const std::string& text) {
  for (const std::string& line : log.lines)
    if (line.find(text) != std::string::npos) return true;
  return false;
}

std::string fixture(const std::string& name) { return std::string(AVATERA_TEST_DATA_DIR) + "/assets/" + name; }

// A registered skeleton of a chain of joints j0 .. j(n-1), each 1 up from its parent.
AvSkeleton* registerChain(AvScene* scene, const std::string& name, int joints) {
  AvSkeleton* s = scene->addSkeletonDefinition(name);
  for (int i = 0; i < joints; i++) {
    // The parent index is i - 1, so the first joint gets -1 and becomes the root.
    SkJoint* j = s->add_joint(SkJoint::TypeQuat, i - 1);
    j->name("j" + std::to_string(i));
    // The root stays at the origin, so joint k stands at height k; the bind pose check for j3
    // relies on this.
    if (i > 0) j->offset(GmVec(0, 1, 0));
    j->quat()->active(true);
  }
  // The joints are named and switched on after being added, so the name lookup and the channel
  // list are brought up to date once the chain is complete.
  s->resetSearchJoint();
  s->make_active_channels();
  return s;
}

struct LoaderFixture : ::testing::Test {
  AvScene* scene = AvScene::getScene();
  ScratchDir dir{"mesh_loader"};
  AvTestLogCapture log;
  AvmMeshLoader loader;
  // The destructor body runs before the members are destroyed, so the scene goes while the log
  // capture and the scratch folder still exist.
  ~LoaderFixture() override { AvScene::destroyScene(); }

  // The skeleton is registered on first use only; for a name already registered the joint count is
  // ignored.
  AvCharacter* character(const std::string& name, const std::string& skeleton = "chain", int joints = 2) {
    if (!scene->getSkeleton(skeleton)) registerChain(scene, skeleton, joints);
    AvCharacter* c = scene->createCharacter(name, "default");
    c->setSkeleton(scene->createSkeleton(skeleton));
    return c;
  }
  // On the skeleton of the skinned strip fixture.
  AvCharacter* stripCharacter(const std::string& name = "strip") {
    // The character is made before the file is read, so it is in the scene even when a failed
    // parse makes this return null.
    AvCharacter* c = scene->createCharacter(name, "default");
    auto* skeleton = new AvSkeleton;
    // This reference holds the skeleton through the parse and the hand-over to the character; the
    // unref below gives it up on success and failure alike.
    skeleton->ref();
    AvMotion unused;
    const bool read = ParserOpenCOLLADA::parse(unused, *skeleton, fixture("skinned_strip.dae"), 1.0f, true, false);
    if (read) c->setSkeleton(skeleton);
    skeleton->unref();
    return read ? c : nullptr;
  }
  // The cast is not checked, so the pawn must have an AvmPawnVisual. The mesh itself can be null,
  // as the table test allows for.
  static DeformableMesh* meshOf(AvPawn* p) { return dynamic_cast<AvmPawnVisual*>(p->getVisual())->deformableMesh(); }
  std::string copy(const std::string& from, const std::string& to) {
    // Overwriting lets a test copy to the same name again. The target's folder must already exist.
    std::filesystem::copy_file(from, dir.file(to), std::filesystem::copy_options::overwrite_existing);
    return dir.file(to);
  }
};

TEST_F(LoaderFixture, FileKindsAndScaleOptionsTable) {
  struct Row {
    std::string file, options;
    int result;
    size_t models;
    float topY;  // of the first model's highest vertex
  };
  const std::string ogre = copy(fixture("strip.mesh.xml"), "strip.mesh.xml");
  const std::string dae = copy(fixture("skinned_strip.dae"), "body.dae");
  // The strip is 3 high, so "-scale 2.5" gives 7.5 and "-m", a factor of 0.01, gives 0.03.
  // "-scale2" and "-M" match no option and leave the height at 3. An .fbx name returns 0 with no
  // model, while a missing file of a kind that is read returns -1.
  const std::vector<Row> rows = {
      {ogre, "", 0, 1, 3.0f},
      {ogre, "-scale 2.5", 0, 1, 7.5f},
      {ogre, "-m", 0, 1, 0.03f},
      {ogre, "-scale2", 0, 1, 3.0f},
      {ogre, "-M", 0, 1, 3.0f},
      {copy(dae, "body.xml"), "", 0, 1, 3.0f},       // COLLADA for a character
      {copy(dae, "body.Mesh.xml"), "", 0, 1, 3.0f},  // only .mesh.xml is Ogre
      {dae, "", 0, 1, 3.0f},
      {dir.file("body.fbx"), "", 0, 0, 0.0f},
      {dir.file("missing.obj"), "", -1, 0, 0.0f},
      {dir.file("missing.mesh.xml"), "", -1, 0, 0.0f},
  };
  int n = 0;
  for (const Row& row : rows) {
    // Each row has a character of its own, so models do not add up from row to row.
    const std::string name = "c" + std::to_string(n++);
    AvCharacter* c = character(name);
    EXPECT_EQ(loader.loadCharacterMeshFile(name, row.file, row.options), row.result) << row.file << row.options;
    DeformableMesh* mesh = meshOf(c);
    const size_t models = mesh ? mesh->staticMeshes.size() : 0;
    ASSERT_EQ(models, row.models) << row.file << row.options;
    if (!models) continue;
    EXPECT_EQ(mesh->dynamicMeshes.size(), models);
    // Straight after loading the static mesh is the one shown and the dynamic copy is hidden.
    EXPECT_TRUE(mesh->staticMeshes[0]->visible());
    EXPECT_FALSE(mesh->dynamicMeshes[0]->visible());
    // Starts far below any vertex, so the first one compared replaces it.
    float top = -1e9f;
    for (const GmVec& v : mesh->staticMeshes[0]->shape().vertices) top = std::max(top, v.y);
    EXPECT_NEAR(top, row.topY, 1e-5f) << row.file << row.options;
  }
  EXPECT_EQ(loader.loadCharacterMeshFile("nobody", ogre, ""), -1);
  EXPECT_TRUE(logged(log, "rvc_character_load_mesh ERR: AvmCharacter 'nobody' NOT FOUND"));
}

TEST_F(LoaderFixture, PawnMeshesHangUnderTheRootJointAndXmlIsOgre) {
  AvPawn* pawn = scene->createPawn("box");
  pawn->setSkeleton(scene->createSkeleton(registerChain(scene, "one", 1)->getName()));
  auto* visual = dynamic_cast<AvmPawnVisual*>(pawn->getVisual());
  ASSERT_NE(visual, nullptr);
  // The first child of the skeleton's scene is the root joint's group. A loaded mesh becomes a
  // child of it, so its size tells how many loads succeeded.
  auto* rootJoint = dynamic_cast<GmSnGroup*>(visual->skeletonScene()->get(0));
  ASSERT_NE(rootJoint, nullptr);
  const int before = rootJoint->size();
  // The Ogre strip loads under a plain .xml name here, whereas a character's .xml is read as
  // COLLADA unless it ends in .mesh.xml.
  EXPECT_EQ(AvmMeshLoader::loadPawnMeshFile("box", copy(fixture("strip.mesh.xml"), "strip.xml")), 0);
  EXPECT_EQ(rootJoint->size(), before + 1);
  EXPECT_EQ(AvmMeshLoader::loadPawnMeshFile("box", copy(fixture("skinned_strip.dae"), "body.xml")), -1)
      << "a pawn reads any .xml as Ogre";
  EXPECT_TRUE(logged(log, "Could not load mesh from file"));
  EXPECT_EQ(AvmMeshLoader::loadPawnMeshFile("box", copy(fixture("skinned_strip.dae"), "body.dae")), 0);
  // Two more than at the start, not three: the failed COLLADA load in between added nothing.
  EXPECT_EQ(rootJoint->size(), before + 2);
  EXPECT_EQ(AvmMeshLoader::loadPawnMeshFile("nobody", "x.dae"), -1);
  EXPECT_TRUE(logged(log, "No pawn named 'nobody' found, mesh from 'x.dae' not loaded."));
  // Through the pawn's attribute.
  pawn->setStringAttribute("mesh", dir.file("strip.xml"));
  // Setting the attribute loads the file at once, through the same path as the calls above.
  EXPECT_EQ(rootJoint->size(), before + 3);
}

TEST_F(LoaderFixture, ColladaWeightsAndMeshSkinTheCharactersInstance) {
  AvCharacter* c = stripCharacter();
  ASSERT_NE(c, nullptr);
  // The weights are loaded before the mesh, the same order the mesh directory command logs.
  EXPECT_EQ(loader.loadCharacterSkinWeights("strip", fixture("skinned_strip.dae"), "", 1.0f), 0);
  EXPECT_EQ(loader.loadCharacterMeshFile("strip", fixture("skinned_strip.dae"), ""), 0);
  DeformableMesh* mesh = meshOf(c);
  ASSERT_EQ(mesh->skinWeights.size(), 1u);
  ASSERT_EQ(mesh->skinWeights[0]->joints.size(), 2u);
  EXPECT_NE(mesh->skinWeights[0]->joints[1], nullptr);
  auto* visual = dynamic_cast<AvmPawnVisual*>(c->getVisual());
  DeformableMeshInstance& instance = visual->meshInstance();
  ASSERT_EQ(instance.meshNodes.size(), 1u);
  SkJoint* tip = c->getSkeleton()->search_joint("tip");
  // A quarter turn about z. The tip stands at (0, 2, 0), so the vertex at (1, 3, 0) lies (1, 1)
  // from it; turned, that becomes (-1, 1), which puts the vertex at (-1, 3, 0).
  tip->quat()->value(GmQuat(GmVec(0, 0, 1), float(M_PI / 2)));
  // Global matrices are cached, so after a joint value is set by hand they must be invalidated
  // before update() skins the mesh.
  c->getSkeleton()->invalidate_global_matrices();
  visual->update();
  const GmVec moved = instance.meshNodes[0]->shape().vertices[3];
  EXPECT_LT((moved - GmVec(-1, 3, 0)).norm(), 1e-4f) << "(1, 3, 0) swung round the tip";

  EXPECT_EQ(loader.loadCharacterSkinWeights("strip", fixture("strip.material"), "", 1.0f), -1)
      << "not XML";
  // Valid COLLADA, but with no skin controllers in it, so there are no weights to read.
  const std::string noControllers = copy(fixture("two_joints.dae"), "plain.dae");
  EXPECT_EQ(loader.loadCharacterSkinWeights("strip", noControllers, "", 1.0f), -1);
  EXPECT_TRUE(logged(log, "rvc_character_load_skinweights ERR: no binding info contained"));
}

TEST_F(LoaderFixture, OgreWeightsTakeTheRegisteredSkeletonsJoints) {
  // Two weighted submeshes over a 20-joint skeleton.
  std::string text = "<mesh><submeshes>";
  // Each submesh is one triangle with corners (0, s), (1, s) and (0, s + 1), the second lying one
  // unit above the first.
  for (int s = 0; s < 2; s++) {
    text += "<submesh material=\"M\"><faces><face v1=\"0\" v2=\"1\" v3=\"2\"/></faces><geometry><vertexbuffer>";
    for (int v = 0; v < 3; v++)
      text += "<vertex><position x=\"" + std::to_string(v % 2) + "\" y=\"" + std::to_string(v / 2 + s) + "\" z=\"0\"/></vertex>";
    text += "</vertexbuffer></geometry><boneassignments>";
    // Every vertex hangs fully on one bone: bones 0 to 2 for the first submesh, 10 to 12 for the
    // second.
    for (int v = 0; v < 3; v++)
      text += "<vertexboneassignment vertexindex=\"" + std::to_string(v) + "\" boneindex=\"" + std::to_string(v + s * 10) +
              "\" weight=\"1\"/>";
    text += "</boneassignments></submesh>";
  }
  text += "</submeshes></mesh>";
  std::ofstream(dir.file("body.mesh.xml")) << text;
  character("bob", "twenty", 20);
  EXPECT_EQ(loader.loadCharacterSkinWeights("bob", dir.file("body.mesh.xml"), "", 1.0f), 0);
  DeformableMesh* mesh = meshOf(scene->getCharacter("bob"));
  ASSERT_EQ(mesh->skinWeights.size(), 2u);
  // Each submesh names only three bones, yet both get 20 entries: the joint list comes from the
  // skeleton, so a bone index can be used in it directly.
  for (SkinWeight* s : mesh->skinWeights) {
    EXPECT_EQ(s->jointNames.size(), 20u);
    EXPECT_EQ(s->joints.size(), 20u);
    EXPECT_EQ(s->bindPoseMats.size(), 20u);
  }
  // Element 13 is the y translation. With j3 at height 3 in the zero pose, the inverse moves by
  // -3.
  EXPECT_FLOAT_EQ(mesh->skinWeights[0]->bindPoseMats[3].e[13], -3.0f) << "inverse of j3's zero pose";

  // Well-formed XML without an Ogre mesh is refused with a message of its own.
  std::ofstream(dir.file("other.xml")) << "<nomesh/>";
  EXPECT_EQ(loader.loadCharacterSkinWeights("bob", dir.file("other.xml"), "", 1.0f), -1);
  EXPECT_TRUE(logged(log, "rvc_character_load_skinweights ERR: no ogre mesh info contained"));
  EXPECT_EQ(loader.loadCharacterSkinWeights("nobody", dir.file("body.mesh.xml"), "", 1.0f), -1);
  EXPECT_EQ(loader.loadCharacterSkinWeights("bob", dir.file("body.fbx"), "", 1.0f), -1) << "no such file";
}

}  // namespace

namespace {

TEST_F(LoaderFixture, CharacterMeshCommands) {
  AvCommandManager* commands = scene->getCommandManager();
  AvCharacter* c = stripCharacter();
  ASSERT_NE(c, nullptr);
  const std::string dae = copy(fixture("skinned_strip.dae"), "strip.dae");
  // With two scale options the later one holds, so the weights are read at scale 1 and not at
  // 0.01.
  EXPECT_EQ(commands->execute(("char strip smoothbindweight " + dae + " -m -scale 1").c_str()), 0);
  EXPECT_EQ(commands->execute(("char strip smoothbindmesh " + dae + " -scale 2").c_str()), 0);
  DeformableMesh* mesh = meshOf(c);
  ASSERT_EQ(mesh->staticMeshes.size(), 1u);
  // Vertex 3 is at height 3 in the file and the command doubles it.
  EXPECT_FLOAT_EQ(mesh->staticMeshes[0]->shape().vertices[3].y, 6.0f) << "the option text reaches the loader";
  ASSERT_EQ(mesh->skinWeights.size(), 1u);

  log.lines.clear();
  EXPECT_EQ(commands->execute("char strip meshstatus"), 0);
  EXPECT_TRUE(logged(log, "Number of skinned meshes: 1"));
  EXPECT_TRUE(logged(log, "Name: Strip  Verts: 6  Faces: 4  Materials: 1"));

  auto* visual = dynamic_cast<AvmPawnVisual*>(c->getVisual());
  SkScene* drawing = visual->skeletonScene();
  struct Row {
    const char* mode;
    bool skinned;
  };
  // A mode can be given as a word or a number: 4 shows the skinned mesh as "deformable" does, 2
  // does not. The rows switch it on, off and on again, so hiding is tested as well as showing, and
  // the last row leaves it on for the check after the loop.
  for (const Row& row : {Row{"bones", false}, Row{"2", false}, Row{"deformable", true}, Row{"axis", false},
                         Row{"4", true}}) {
    EXPECT_EQ(commands->execute((std::string("char strip viewer ") + row.mode).c_str()), 0) << row.mode;
    EXPECT_EQ(mesh->meshVisible, row.skinned) << row.mode;
    EXPECT_EQ(mesh->dynamicMeshes[0]->visible(), row.skinned) << row.mode;
  }
  EXPECT_TRUE(visual->meshInstance().visible);
  EXPECT_NE(drawing, nullptr);
  log.lines.clear();
  // The flag is static, shared by all meshes. An unknown mode must print the usage line and leave
  // it as it was.
  const bool gpuBefore = AvmDeformableMeshGPU::useGPUDeformableMesh;
  EXPECT_EQ(commands->execute("char strip viewer skin"), 0);
  EXPECT_TRUE(logged(log, "Usage: char <name> viewer <bones|visgeo|colgeo|axis|deformable>"));
  EXPECT_EQ(AvmDeformableMeshGPU::useGPUDeformableMesh, gpuBefore);

  // Without a deformable mesh the mesh commands refuse.
  AvCharacter* bare = character("bare");
  // With no visual there is no deformable mesh to work on, so all three commands return -1 before
  // any file matters.
  bare->setVisual(nullptr);
  for (const char* line : {"char bare meshstatus", "char bare smoothbindmesh x.dae", "char bare smoothbindweight x.dae"}) {
    log.lines.clear();
    EXPECT_EQ(commands->execute(line), -1) << line;
    EXPECT_TRUE(logged(log, "Character bare has no dynamic mesh, cannot perform mesh operations.")) << line;
  }
}

// Keeps the names in the order of the notices, so a test can check both who changed and that each
// load gave a single notice.
struct MeshChanges : AvCharacterListener {
  std::vector<std::string> names;
  void OnCharacterChangeMesh(const std::string& name) override { names.push_back(name); }
};

// "char <name> mesh <directory>" over a scratch tree of mesh search paths.
struct MeshDirectoryFixture : LoaderFixture {
  AvCommandManager* commands = scene->getCommandManager();
  MeshChanges changes;
  MeshDirectoryFixture() {
    // The scene is given a plain pointer to a member of this fixture, which the destructor has to
    // take back.
    scene->setCharacterListener(&changes);
    std::filesystem::create_directories(dir.file("meshes/stripmesh"));
    copy(fixture("skinned_strip.dae"), "meshes/stripmesh/strip.dae");
    // The path that does not exist comes first, so every lookup has to get past it to reach the
    // real one.
    scene->addAssetPath("mesh", dir.file("missing"));
    scene->addAssetPath("mesh", dir.file("meshes"));
  }
  // Runs before the changes member is destroyed and before the base destructor removes the scene,
  // so no late notice can reach a listener that is gone.
  ~MeshDirectoryFixture() override { scene->setCharacterListener(nullptr); }
  void write(const std::string& name, const std::string& text) { std::ofstream(dir.file(name)) << text; }
};

TEST_F(MeshDirectoryFixture, LoadsWeightsThenMeshRegistersAndSkins) {
  AvCharacter* c = stripCharacter();
  ASSERT_NE(c, nullptr);
  // The options replace each other instead of multiplying: 3 times 2 gives a height of 6, not
  // 0.06.
  EXPECT_EQ(commands->execute("char strip mesh stripmesh -m -scale 2"), 0);
  const std::string file = dir.file("meshes/stripmesh/strip.dae");
  EXPECT_TRUE(logged(log, "Successfully read skin weights from file " + file));
  EXPECT_TRUE(logged(log, "Successfully read mesh from file " + file));
  EXPECT_FALSE(logged(log, "is not a directory")) << "a missing search path is skipped silently";
  DeformableMesh* mesh = meshOf(c);
  ASSERT_EQ(mesh->staticMeshes.size(), 1u);
  ASSERT_EQ(mesh->skinWeights.size(), 1u);
  EXPECT_FLOAT_EQ(mesh->staticMeshes[0]->shape().vertices[3].y, 6.0f) << "only the last option, -scale 2, holds";
  EXPECT_EQ(mesh->meshName, "stripmesh");
  // The mesh is registered under the directory word, and the entry is the very object the
  // character holds, not a copy.
  EXPECT_EQ(scene->getAssetManager()->getDeformableMesh("stripmesh").get(), mesh);
  EXPECT_EQ(changes.names, std::vector<std::string>{"strip"});

  // Drawn skinned: turning the tip joint moves the instance's vertices.
  EXPECT_EQ(commands->execute("char strip viewer deformable"), 0);
  auto* visual = dynamic_cast<AvmPawnVisual*>(c->getVisual());
  visual->update();
  ASSERT_EQ(visual->meshInstance().meshNodes.size(), 1u);
  // Copied by value before the turn, since the next update() rewrites the instance's vertices.
  const GmVec rest = visual->meshInstance().meshNodes[0]->shape().vertices[3];
  c->getSkeleton()->search_joint("tip")->quat()->value(GmQuat(GmVec(0, 0, 1), float(M_PI / 2)));
  c->getSkeleton()->invalidate_global_matrices();
  visual->update();
  const GmVec moved = visual->meshInstance().meshNodes[0]->shape().vertices[3];
  EXPECT_GT((moved - rest).norm(), 1.0f);

  // The GPU classes are made; with GPU skinning asked for but no viewer they skin on the CPU.
  EXPECT_NE(dynamic_cast<AvmDeformableMeshGPU*>(mesh), nullptr);
  EXPECT_NE(dynamic_cast<AvmDeformableMeshGPUInstance*>(&visual->meshInstance()), nullptr);
  EXPECT_EQ(commands->execute("char strip viewer deformableGPU"), 0);
  EXPECT_TRUE(AvmDeformableMeshGPU::useGPUDeformableMesh);
  // The identity rotation puts the tip back, so the skinned vertices must return to the stored
  // rest position even with the GPU flag on.
  c->getSkeleton()->search_joint("tip")->quat()->value(GmQuat());
  c->getSkeleton()->invalidate_global_matrices();
  visual->update();
  EXPECT_LT((visual->meshInstance().meshNodes[0]->shape().vertices[3] - rest).norm(), 1e-4f);
  EXPECT_TRUE(visual->meshInstance().meshNodes[0]->visible());
  // The flag is static and outlives the scene, so it is put back for the tests that follow.
  AvmDeformableMeshGPU::useGPUDeformableMesh = false;
}

TEST_F(MeshDirectoryFixture, SecondCharacterReusesTheRegisteredMeshUntilTheLastHolderGoes) {
  ASSERT_NE(stripCharacter("a"), nullptr);
  ASSERT_EQ(commands->execute("char a mesh stripmesh"), 0);
  // A weak pointer watches the mesh without keeping it alive, so the expiry checks at the end
  // count only the other holders.
  std::weak_ptr<DeformableMesh> registered = scene->getAssetManager()->getDeformableMesh("stripmesh");
  ASSERT_FALSE(registered.expired());
  AvCharacter* b = stripCharacter("b");
  // Loading for a has logged "curpath" already; clearing makes the check below speak of b's
  // command alone.
  log.lines.clear();
  EXPECT_EQ(commands->execute("char b mesh stripmesh"), 0);
  EXPECT_TRUE(logged(log, "Mesh stripmesh already exist, using mesh instance."));
  EXPECT_FALSE(logged(log, "curpath")) << "nothing is read again";
  EXPECT_EQ(meshOf(b), registered.lock().get());
  EXPECT_EQ(changes.names, (std::vector<std::string>{"a", "b"}));
  auto* visual = dynamic_cast<AvmPawnVisual*>(b->getVisual());
  EXPECT_EQ(visual->meshInstance().meshNodes.size(), 1u) << "b shows it with its own instance";

  scene->removeCharacter("a");
  scene->removeCharacter("b");
  EXPECT_FALSE(registered.expired()) << "the registry still holds it";
  // With both characters gone the registry is the last holder, so emptying it must free the mesh.
  scene->getAssetManager()->removeAllDeformableMeshes();
  EXPECT_TRUE(registered.expired());
}

TEST_F(MeshDirectoryFixture, DirectoryCasesAndFallbacks) {
  // Weights that load beside a mesh that does not: the geometry library taken out.
  std::ifstream in(fixture("skinned_strip.dae"));
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Cuts from the opening tag to just past the closing one, which leaves the skin weights in place
  // but no mesh for them.
  const size_t from = text.find("<library_geometries>");
  const size_t to = text.find("</library_geometries>") + std::strlen("</library_geometries>");
  std::filesystem::create_directories(dir.file("meshes/nogeometry"));
  write("meshes/nogeometry/a.dae", text.substr(0, from) + text.substr(to));
  // One good triangle; c.obj beside it has a word where a number belongs and must fail without
  // undoing this one.
  write("meshes/nogeometry/b.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
  write("meshes/nogeometry/c.obj", "v 0 zero 0\nf 1 2 3\n");
  std::filesystem::create_directories(dir.file("meshes/objonly"));
  write("meshes/objonly/b.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
  // A file with another extension in the strip folder; the attribute load at the end must still
  // find the mesh beside it.
  write("meshes/stripmesh/x.o", "");

  struct Row {
    const char* command;
    int result;
    std::vector<std::string> lines;  // in this order
    size_t models;
  };
  const std::string meshes = dir.file("meshes");
  // Only the bare command returns -1; an unknown folder, or one with no XML file, logs its message
  // and returns 0. OBJ files are tried only after an XML file gave weights but no mesh, so objonly
  // ends with no model. In nogeometry b.obj supplies the one model, and the failing command names
  // c3 because this is the fourth row, counted from 0.
  const std::vector<Row> rows = {
      {"mesh", -1, {"Usage: mesh <meshdirectory> |-prefix|-m|"}, 0},
      {"mesh nothere", 0, {"curpath = " + meshes, meshes + "/nothere is not a directory."}, 0},
      {"mesh objonly", 0, {"No XML file is found inside objonly"}, 0},
      {"mesh nogeometry",
       0,
       {"Successfully read skin weights from file " + meshes + "/nogeometry/a.dae",
        "Could not read skin mesh from " + meshes + "/nogeometry/a.dae, searching for OBJ files now",
        "Successfully read mesh from file " + meshes + "/nogeometry/b.obj",
        "Problem running: char c3 smoothbindmesh " + meshes + "/nogeometry/c.obj"},
       1},
  };
  int n = 0;
  for (const Row& row : rows) {
    const std::string name = "c" + std::to_string(n++);
    AvCharacter* c = stripCharacter(name);
    log.lines.clear();
    EXPECT_EQ(commands->execute(("char " + name + " " + row.command).c_str()), row.result) << row.command;
    // The position only moves forward through the log, so the messages must appear in the order
    // listed, with other lines allowed between them.
    size_t at = 0;
    for (const std::string& line : row.lines) {
      while (at < log.lines.size() && log.lines[at].find(line) == std::string::npos) at++;
      EXPECT_LT(at, log.lines.size()) << row.command << ": " << line;
    }
    EXPECT_EQ(meshOf(c)->staticMeshes.size(), row.models) << row.command;
    EXPECT_FALSE(logged(log, "Could not read skin weights or mesh")) << row.command;
  }
  EXPECT_NE(scene->getAssetManager()->getDeformableMesh("nogeometry"), nullptr) << "weights and an OBJ mesh register";
  // A folder that gave neither weights nor a mesh leaves no entry behind.
  EXPECT_EQ(scene->getAssetManager()->getDeformableMesh("objonly"), nullptr);

  // The character attribute takes the same directory word.
  AvCharacter* d = stripCharacter("d");
  // Setting the attribute does the work of the mesh command: the model is loaded and registered
  // under the same word.
  d->setStringAttribute("deformableMesh", "stripmesh");
  EXPECT_EQ(meshOf(d)->staticMeshes.size(), 1u);
  EXPECT_EQ(scene->getAssetManager()->getDeformableMesh("stripmesh").get(), meshOf(d));
}

}  // namespace
