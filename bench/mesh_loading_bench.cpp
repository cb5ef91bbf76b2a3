// Loading a character's mesh: the Ogre XML reader end to end (file to models, materials
// included) over the packaged Ogre mesh and a generated one of about 20 MB, the material script
// walk over a 1 MB script, and "char <name> mesh <directory>" over a COLLADA directory. Bytes per
// second where there is a file, and the heap allocations of one run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "assets/parse_ogre.h"
#include "assets/parser_open_collada.h"
#include "assets/sk_skin_weight.h"
#include "bench_allocation_counter.h"
#include "commands/av_command_manager.h"
#include "gm/gm_model.h"
#include "scene/av_character.h"
#include "scene/av_scene.h"
#include "skeleton/av_asset_manager.h"
#include "skeleton/av_motion.h"
#include "skeleton/av_skeleton.h"
#include "support/scratch_dir.h"

namespace {

const char* const kPackagedMesh = "/usr/share/assimp/models/Ogre/TheThing/Mesh.mesh.xml";

// A grid mesh of side x side vertices with normals, texture coordinates and two bone
// assignments per vertex, in one submesh.
std::string ogreMesh(int side) {
  // Side 245, for example, gives 60025 vertices and 2 * 244 * 244 = 119072 triangles. A side below
  // 2 yields no faces.
  std::string text = "<?xml version=\"1.0\"?>\n<mesh><submeshes><submesh material=\"Grid\">\n<faces>\n";
  for (int y = 0; y + 1 < side; y++) {
    for (int x = 0; x + 1 < side; x++) {
      // The corners of one grid cell, numbered row by row. With side 245 the first cell is a=0,
      // b=1, c=245, d=246, split along the diagonal a-d into (0, 1, 246) and (0, 246, 245), both
      // wound the same way.
      const int a = y * side + x, b = a + 1, c = a + side, d = c + 1;
      text += "<face v1=\"" + std::to_string(a) + "\" v2=\"" + std::to_string(b) + "\" v3=\"" + std::to_string(d) +
              "\"/>\n<face v1=\"" + std::to_string(a) + "\" v2=\"" + std::to_string(d) + "\" v3=\"" +
              std::to_string(c) + "\"/>\n";
    }
  }
  text += "</faces>\n<geometry><vertexbuffer positions=\"true\" normals=\"true\" texture_coords=\"1\">\n";
  for (int i = 0; i < side * side; i++) {
    const std::string x = std::to_string((i % side) * 0.125), y = std::to_string((i / side) * 0.125);
    // Dividing by side rather than side - 1 keeps u and v below 1: the last column of 245 gets
    // 244/245.
    text += "<vertex><position x=\"" + x + "\" y=\"" + y + "\" z=\"0.5\"/><normal x=\"0\" y=\"0\" z=\"1\"/>"
            "<texcoord u=\"" + std::to_string(double(i % side) / side) + "\" v=\"" +
            std::to_string(double(i / side) / side) + "\"/></vertex>\n";
  }
  text += "</vertexbuffer></geometry>\n<boneassignments>\n";
  for (int i = 0; i < side * side; i++) {
    const std::string v = std::to_string(i);
    // The two weights of a vertex add up to 1, and both bone indices are the same throughout the
    // mesh.
    text += "<vertexboneassignment vertexindex=\"" + v + "\" boneindex=\"0\" weight=\"0.25\"/>\n"
            "<vertexboneassignment vertexindex=\"" + v + "\" boneindex=\"1\" weight=\"0.75\"/>\n";
  }
  text += "</boneassignments></submesh></submeshes></mesh>\n";
  return text;
}

// Material blocks until the script holds about `bytes` bytes.
std::string materialScript(size_t bytes) {
  std::string text;
  // The size is tested before each block, so the script ends on a whole block and overshoots by
  // less than one. The running number gives every block its own material name and texture file.
  for (int i = 0; text.size() < bytes; i++) {
    text += "// block " + std::to_string(i) + "\nmaterial Mat" + std::to_string(i) +
            "\n{\n    technique\n    {\n        pass\n        {\n            ambient 0.5 0.5 0.5 1.0\n"
            "            diffuse 0.8 0.2 0.2 1.0\n            specular 0.5 0.5 0.5 1.0 12.5\n"
            "            texture_unit\n            {\n                texture missing" +
            std::to_string(i) + ".png\n            }\n        }\n    }\n}\n";
  }
  return text;
}

// The caller owns what the reader puts in these vectors. Clearing them after the deletes lets the
// next run start empty and keeps a pointer from being deleted twice.
void release(std::vector<GmModel*>& models, std::vector<SkinWeight*>& skins) {
  for (GmModel* m : models) delete m;
  for (SkinWeight* s : skins) delete s;
  models.clear();
  skins.clear();
}

void readOgreFile(benchmark::State& state, const std::string& path) {
  // This overload of file_size throws when the path does not exist, so callers have to check for
  // the file or write it first.
  const auto bytes = std::filesystem::file_size(path);
  std::vector<GmModel*> models;
  std::vector<SkinWeight*> skins;
  size_t allocations = 0;
  for (auto _ : state) {
    bench_allocations::Scope scope;
    if (!ParseOgre::readMeshFile(skins, models, path, true, true)) state.SkipWithError("the mesh did not read");
    // Taken before release(), so the count covers the read alone, though the deletes still fall
    // within the timed loop. Each run overwrites it, and the counter reports the last one.
    allocations = scope.count();
    release(models, skins);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
  state.counters["allocations"] = double(allocations);
}

void BM_ReadPackagedOgreMesh(benchmark::State& state) {
  if (!std::filesystem::exists(kPackagedMesh)) {
    state.SkipWithError("assimp-testmodels is not installed");
    // The error is already set, so this loop runs no iterations.
    for (auto _ : state) {
    }
    return;
  }
  readOgreFile(state, kPackagedMesh);
}
BENCHMARK(BM_ReadPackagedOgreMesh)->Unit(benchmark::kMillisecond);

void BM_ReadGeneratedOgreMesh(benchmark::State& state) {
  // The library may call this function several times while it settles on an iteration count; the
  // static text is generated once, and only the file is written again.
  static const std::string text = ogreMesh(245);
  ScratchDir dir("mesh_loading_bench");
  const std::string path = dir.file("grid.mesh.xml");
  // The temporary stream is closed at the end of this statement, so the file is complete before it
  // is read. Binary mode keeps line ends as they are, and the size on disk equals that of the
  // text.
  std::ofstream(path, std::ios::binary) << text;
  readOgreFile(state, path);
}
BENCHMARK(BM_ReadGeneratedOgreMesh)->Unit(benchmark::kMillisecond);

void BM_MaterialWalk(benchmark::State& state) {
  static const std::string text = materialScript(1 << 20);
  ScratchDir dir("mesh_loading_bench");
  const std::string path = dir.file("big.material");
  std::ofstream(path, std::ios::binary) << text;
  GmModel model;
  // Mat7 is the eighth block of the script, the one material this model names out of thousands.
  model.material_names.push_back("Mat7");
  // The model lives on the stack, so this vector must not be passed to release().
  std::vector<GmModel*> models = {&model};
  size_t allocations = 0;
  for (auto _ : state) {
    bench_allocations::Scope scope;
    ParseOgre::readMaterialFile(models, path, dir.file(""));
    allocations = scope.count();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
  state.counters["allocations"] = double(allocations);
}
BENCHMARK(BM_MaterialWalk)->Unit(benchmark::kMillisecond);

// "char <name> mesh <directory>" over a directory holding the skinned strip, for a new character
// each run (a registered mesh would be reused instead of read).
void BM_CharacterMeshDirectory(benchmark::State& state) {
  ScratchDir dir("mesh_loading_bench");
  // The command names only "strip"; it is found as a subdirectory of the "mesh" asset path added
  // below.
  std::filesystem::create_directories(dir.file("meshes/strip"));
  const std::string file = std::string(AVATERA_TEST_DATA_DIR) + "/assets/skinned_strip.dae";
  // By default copy_file fails if the target exists, so this relies on the scratch directory
  // starting empty.
  std::filesystem::copy_file(file, dir.file("meshes/strip/strip.dae"));
  AvScene* scene = AvScene::getScene();
  scene->addAssetPath("mesh", dir.file("meshes"));
  auto* skeleton = new AvSkeleton;
  // This reference keeps the one skeleton alive while the characters using it are created and
  // removed, until the unref after the loop.
  skeleton->ref();
  AvMotion unused;
  ParserOpenCOLLADA::parse(unused, *skeleton, file, 1.0f, true, false);
  int n = 0;
  size_t allocations = 0;
  for (auto _ : state) {
    // Creating the character, emptying the mesh store and building the command string are left out
    // of both measurements: the clock is stopped, and the allocation scope opens only after it
    // resumes.
    state.PauseTiming();
    const std::string name = "c" + std::to_string(n++);
    AvCharacter* c = scene->createCharacter(name, "default");
    c->setSkeleton(skeleton);
    scene->getAssetManager()->removeAllDeformableMeshes();
    const std::string command = "char " + name + " mesh strip";
    state.ResumeTiming();
    bench_allocations::Scope scope;
    if (scene->getCommandManager()->execute(command.c_str()) != 0) state.SkipWithError("the command failed");
    // Read before the character is removed, so that the cleanup does not add to the count.
    allocations = scope.count();
    state.PauseTiming();
    scene->removeCharacter(name);
    state.ResumeTiming();
  }
  state.counters["allocations"] = double(allocations);
  skeleton->unref();
  AvScene::destroyScene();
}
BENCHMARK(BM_CharacterMeshDirectory)->Unit(benchmark::kMillisecond);

}  // namespace
