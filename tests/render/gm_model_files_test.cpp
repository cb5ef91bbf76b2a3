// Real OBJ files made by other tools (the assimp test models package), read where the package
// puts them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "gm/gm_input.h"
#include "gm/gm_model.h"
#include "gm/gm_output.h"
#include "gm/gm_string.h"
#include "render/avm_texture_manager.h"
#include "support/scratch_dir.h"

namespace {

// Absolute location of the installed package. Both tests check for its OBJ folder first and skip
// when it is absent, so a machine without the package reports a skip rather than a failure.
const std::filesystem::path kModels = "/usr/share/assimp/models";

// Uses EXPECT rather than ASSERT because an ASSERT cannot return from a function that yields a
// value. A failed import is recorded under the file name, and the caller's checks still run on the
// model as the import left it.
GmModel read_obj(const std::string& name) {
  GmModel m;
  EXPECT_TRUE(m.import_obj((kModels / "OBJ" / name).string().c_str())) << name;
  return m;
}

}  // namespace

TEST(GmModelFilesTest, EveryPackagedObjLoadsOrFailsCleanlyAndRoundTrips) {
  if (!std::filesystem::exists(kModels / "OBJ")) GTEST_SKIP() << "assimp-testmodels is not installed";
  const ScratchDir dir("obj_round_trips");
  int loaded = 0;
  for (const char* folder : {"OBJ", "invalid"}) {
    for (const auto& entry : std::filesystem::directory_iterator(kModels / folder)) {
      if (entry.path().extension() != ".obj") continue;
      SCOPED_TRACE(entry.path().string());
      GmModel m;
      // A refused file is no failure here: the import only has to return. The checks below apply
      // to the models that did load.
      if (!m.import_obj(entry.path().string().c_str())) continue;
      loaded++;
      GmString text;
      GmOutput out(text);
      ASSERT_TRUE(m.save(out));
      GmInput in((const char*)text, 0);
      GmModel back;
      ASSERT_TRUE(back.load(in));
      EXPECT_EQ(back.vertices, m.vertices);
      EXPECT_EQ(back.faces, m.faces);
      EXPECT_EQ(back.face_normals, m.face_normals);
      EXPECT_EQ(back.face_texcoords, m.face_texcoords);
      EXPECT_EQ(back.face_materials, m.face_materials);
      EXPECT_EQ(back.material_names, m.material_names);
      EXPECT_TRUE(m.export_iv(dir.file("model.wrl").c_str()));
    }
  }
  // Keeps the test from passing on an empty loop: at least 21 files must have been imported.
  EXPECT_GT(loaded, 20);
}

TEST(GmModelFilesTest, KnownModels) {
  if (!std::filesystem::exists(kModels / "OBJ")) GTEST_SKIP() << "assimp-testmodels is not installed";
  const GmModel box = read_obj("box.obj");
  EXPECT_EQ(box.vertices.size(), 8u);
  // Six sides of two triangles each give 12 faces over the 8 shared corners.
  EXPECT_EQ(box.faces.size(), 12u);

  const GmModel spider = read_obj("spider.obj");
  EXPECT_EQ(spider.vertices.size(), 762u);
  EXPECT_EQ(spider.faces.size(), 1368u);
  EXPECT_EQ(spider.diffuse_textures.size(), 5u);
  // The four materials its faces use have their images registered; "Brusttex", used by no
  // face, was dropped with its material.
  EXPECT_EQ(spider.materials.size(), 4u);
  // The key is the material's name and the value is the image name under which the texture is
  // looked up.
  for (const auto& texture : spider.diffuse_textures) {
    AvmTexture* t = AvmTextureManager::singleton().findTexture(0, texture.second);
    if (texture.first == "Brusttex") {
      EXPECT_EQ(t, nullptr);
      continue;
    }
    ASSERT_NE(t, nullptr) << texture.second;
    EXPECT_NE(t->getBuffer(), nullptr) << texture.second;
  }

  const GmModel spaces = read_obj("box_mat_with_spaces.obj");
  // Without this check the loop below would pass on a model that has no face materials.
  ASSERT_FALSE(spaces.face_materials.empty());
  for (int material : spaces.face_materials) EXPECT_GE(material, 0);

  // The last line of this file has no newline. Matching the face count of box.obj shows that the
  // final line is not lost.
  const GmModel unended = read_obj("box_without_lineending.obj");
  const GmModel ended = read_obj("box.obj");
  EXPECT_EQ(unended.faces.size(), ended.faces.size());
}
