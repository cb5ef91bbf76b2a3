// Scripts build and edit the scene's diphone sets.
#include <gtest/gtest.h>

#include <sstream>

#include "python_test_support.h"
#include "speech/av_diphone.h"
#include "speech/av_diphone_manager.h"

namespace {

using PythonDiphoneTest = PythonTest;

// The scene's sets that hold diphones, with every diphone's visemes and keys, as text.
std::string setsText() {
  AvDiphoneManager& manager = *AvScene::getScene()->getDiphoneManager();
  std::ostringstream out;
  for (const std::string& set : manager.getDiphoneMapNames())
    for (const AvDiphone* diphone : manager.getDiphones(set)) {
      out << "[" << set << "] [" << diphone->getFromPhonemeName() << "] ["
          << diphone->getToPhonemeName() << "]\n";
      for (const auto& viseme : diphone->visemeKeys()) {
        out << "  [" << viseme.first << "]";
        for (float key : viseme.second) out << " " << key;
        out << "\n";
      }
    }
  return out.str();
}

TEST_F(PythonDiphoneTest, DiphonesAreFoundByPairIgnoringCaseAndListedPerSet) {
  ASSERT_TRUE(run(R"(
manager = scene.getDiphoneManager()
ih = manager.createDiphone('Ih', '_', 'default')
)"));
  EXPECT_EQ(integer("int(scene.getDiphoneManager() is manager)"), 1);
  EXPECT_EQ(integer("int(manager.createDiphone('Ih', '_', 'default') is ih)"), 1);
  EXPECT_EQ(integer("int(manager.getDiphone('IH', '_', 'default') is ih)"), 1);
  EXPECT_EQ(integer("int(manager.getDiphone('ih', '_', 'other') is None)"), 1);
  EXPECT_EQ(text("ih.getFromPhonemeName() + ih.getToPhonemeName()"), "ih_");

  ASSERT_TRUE(run("bmp = manager.createDiphone('BMP', 'Ih', 'default')"));
  EXPECT_EQ(integer("manager.getNumDiphones('default')"), 2);
  // A new list each call, of the set's own diphones in creation order.
  ASSERT_TRUE(run("listed = manager.getDiphones('default')"));
  EXPECT_EQ(integer("int(type(listed) is list and listed[0] is ih and listed[1] is bmp)"), 1);
  ASSERT_TRUE(run("listed.pop()"));
  EXPECT_EQ(integer("len(manager.getDiphones('default'))"), 2);
  EXPECT_EQ(integer("len(manager.getDiphones('empty'))"), 0);

  ASSERT_TRUE(run("names = manager.getDiphoneMapNames()"));
  // A lookup makes an empty set for a new name, as the engine's manager does.
  EXPECT_EQ(text("type(names).__name__ + ' ' + ','.join(names)"), "StringVec default,empty,other");
  ASSERT_TRUE(run("names.append('x')"));
  EXPECT_EQ(integer("len(manager.getDiphoneMapNames())"), 3);
  EXPECT_EQ(integer("manager.getNumDiphoneMap()"), 3);
}

TEST_F(PythonDiphoneTest, KeysAreTheDiphonesOwnListAndGoStaleWithTheScene) {
  ASSERT_TRUE(run(R"(
d = scene.getDiphoneManager().createDiphone('ih', '_', 'default')
d.addKey('BMP', 0.0, 0.5)
keys = d.getKeys('BMP')
keys.append(1.0)
keys.append(0.25)
)"));
  EXPECT_EQ(text("type(keys).__name__"), "FloatVec");
  EXPECT_EQ(text("','.join(str(k) for k in d.getKeys('BMP'))"), "0.0,0.5,1.0,0.25");
  EXPECT_EQ(integer("int(d.getKeys('BMP') is keys)"), 1);
  ASSERT_TRUE(run("d.addKey('BMP', 2.0, 1.0)"));
  EXPECT_EQ(integer("len(keys)"), 6);
  EXPECT_EQ(text("','.join(d.getVisemeNames())"), "BMP");
  EXPECT_EQ(integer("d.getNumVisemes()"), 1);

  ASSERT_TRUE(run("reset()"));
  EXPECT_TRUE(raises("keys.append(1.0)", "RuntimeError"));
  EXPECT_TRUE(raises("len(keys)", "RuntimeError"));
  EXPECT_TRUE(raises("d.getNumVisemes()", "RuntimeError"));
  EXPECT_EQ(integer("getScene().getDiphoneManager().getNumDiphoneMap()"), 0);
}

// The saved lip-syncing section, run in a fresh scene, makes the same sets again through the
// module's calls, whatever the names hold; the names' own text runs nothing.
TEST_F(PythonDiphoneTest, TheSavedLipSyncingSectionRebuildsTheSetsInAFreshScene) {
  ASSERT_TRUE(run(R"py(
manager = scene.getDiphoneManager()
odd = manager.createDiphone('Ih"\\', "_\n#'", 'set "one"\\\nmarker = 1')
odd.addKey('BMP"\\\n', 0.5, 1.0)
odd.addKey('BMP"\\\n', 0.2, 0.3)
odd.addKey('BMP"\\\n', 0.5, 0.75)
odd.addKey('open', 0.125, -0.0)
plain = manager.createDiphone('BMP', 'Ah', 'default')
plain.addKey('W', 1.0, 0.25)
manager.getNumDiphones('never filled')
)py"));
  // Bytes that are no UTF-8 reach the engine from elsewhere (a file, a host).
  AvScene::getScene()->getDiphoneManager()->createDiphone("\xff", "_", "default")
      ->addKey("v\xc3(", 0.5f, 1.0f);
  const std::string before = setsText();
  const std::string script = AvScene::getScene()->exportScene({"lip syncing"}, false);
  ASSERT_EQ(before.find("never filled"), std::string::npos);

  ASSERT_TRUE(run("manager = odd = plain = None"));
  AvScene::destroyScene();
  ASSERT_TRUE(run("scene = getScene()"));
  ASSERT_EQ(setsText(), "");
  ASSERT_TRUE(run(script)) << script;
  EXPECT_EQ(setsText(), before) << script;
  EXPECT_EQ(integer("int('marker' in globals())"), 0) << script;
  EXPECT_EQ(text("' '.join(getScene().getDiphoneManager().getDiphoneMapNames())"),
            "default set \"one\"\\\nmarker = 1");
}

}  // namespace
