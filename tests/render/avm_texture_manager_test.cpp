/*
 * Loads small images written to a scratch directory and checks what the shared texture registry
 * keeps: the first image of a name, its rows flipped, in a table chosen by type. The second test
 * reaches the same registry through an OBJ import, whose material file names the images. Both use
 * one singleton, so an entry made by one test is still there for the next in the same process.
 */
#include "render/avm_texture_manager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <stb/stb_image_write.h>

#include "gm/av_test_log_capture.h"
#include "gm/gm_model.h"
#include "support/scratch_dir.h"

namespace {

// A 2 x 3 image whose rows are all different: row r holds bytes 10 r + (0..5).
std::string write_png(const ScratchDir& dir, const std::string& name) {
  unsigned char pixels[3][2][3];
  for (int r = 0; r < 3; r++) {
    for (int i = 0; i < 6; i++) (&pixels[r][0][0])[i] = (unsigned char)(10 * r + i);
  }
  const std::string path = dir.file(name);
  // The last argument is the row stride: 2 pixels of 3 bytes. A zero return means the write
  // failed.
  EXPECT_NE(stbi_write_png(path.c_str(), 2, 3, 3, pixels, 6), 0);
  return path;
}

}  // namespace

TEST(AvmTextureManagerTest, RegistersTheFirstImageOfANamePerTable) {
  const ScratchDir dir("texture_manager");
  const std::string png = write_png(dir, "rows.png");
  AvmTextureManager& manager = AvmTextureManager::singleton();
  manager.loadTexture(0, "rows", png);
  AvmTexture* texture = manager.findTexture(0, "rows");
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->getWidth(), 2);
  EXPECT_EQ(texture->getHeight(), 3);
  EXPECT_EQ(texture->getNumChannels(), 3);
  EXPECT_FALSE(texture->hasBuild());
  // Rows 0 and 2 swapped, row 1 in place.
  const unsigned char* p = texture->getBuffer();
  EXPECT_EQ(p[0], 20);
  EXPECT_EQ(p[6], 10);
  // The last buffer row starts at byte 12, and its byte 5 comes from file row 0: 10 * 0 + 5.
  EXPECT_EQ(p[12 + 5], 5);

  // The missing file does no harm because the name is already registered.
  manager.loadTexture(0, "rows", dir.file("absent.png"));
  EXPECT_EQ(manager.findTexture(0, "rows"), texture);
  EXPECT_EQ(manager.findTexture(5, "rows"), texture);  // other types are the diffuse table
  EXPECT_EQ(manager.findTexture(1, "rows"), nullptr);
  manager.loadTexture(1, "rows", png);
  EXPECT_NE(manager.findTexture(1, "rows"), texture);

  AvTestLogCapture log;
  std::ofstream(dir.file("garbage.png")) << "not an image";
  manager.loadTexture(2, "garbage", dir.file("garbage.png"));
  // An undecodable file still gets an entry, so a found texture can have a null buffer.
  ASSERT_NE(manager.findTexture(2, "garbage"), nullptr);
  EXPECT_EQ(manager.findTexture(2, "garbage")->getBuffer(), nullptr);
  EXPECT_FALSE(log.lines.empty());
}

TEST(AvmTextureManagerTest, ObjMaterialsRegisterTheirTextures) {
  const ScratchDir dir("texture_obj");
  write_png(dir, "skin.png");
  std::ofstream(dir.file("m.mtl")) << "newmtl skin\nmap_Kd skin.png\nmap_bump skin.png\n";
  std::ofstream(dir.file("m.obj")) << "mtllib m.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl skin\nf 1 2 3\n";
  GmModel m;
  ASSERT_TRUE(m.import_obj(dir.file("m.obj").c_str()));
  AvmTexture* diffuse = AvmTextureManager::singleton().findTexture(0, "skin.png");
  ASSERT_NE(diffuse, nullptr);
  EXPECT_EQ(diffuse->getWidth(), 2);
  EXPECT_NE(AvmTextureManager::singleton().findTexture(1, "skin.png"), nullptr);
}
