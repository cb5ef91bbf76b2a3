// Broken, hostile and oversized documents: each read fails with a log line, or reads what is
// sound, without crashing, without reading outside files, and in bounded memory.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "assets/asset_test_support.h"
#include "assets/parser_ogre_skeleton.h"
#include "assets/parser_open_collada.h"
#include "gm/decimal_comma_locale.h"
#include "scene/av_scene.h"
#include "skeleton/av_asset_manager.h"
#include "skeleton/av_motion.h"
#include "skeleton/av_skeleton.h"
#include "skeleton/sk_channel_array.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_joint_quat.h"
#include "support/scratch_dir.h"

namespace {

// Runs the COLLADA and Ogre skeleton parsers on text built in memory and reduces each outcome to
// one plain Result, so both readers can be checked in the same way. The two read functions own the
// skeleton and motions for the length of the read, copy out counts, names and log lines, and
// release the rest before returning. Names and log lines are also joined in one string, so a
// single search shows whether some text came through by either way. Tests with size limits compare
// the peak memory of the process before and after the read.
struct Result {
  bool ok = false;
  std::vector<std::string> lines;
  size_t joints = 0;
  int frames = 0;
  std::string text;  // everything the read produced: log, names
};

Result readCollada(const std::string& text, float scale = 1.0f) {
  Result result;
  // The capture has to exist before the parser runs, or the lines it logs would be missed.
  AvTestLogCapture log;
  AvSkeleton* skeleton = new AvSkeleton;
  skeleton->ref();
  {
    // The inner scope ends the motion before the skeleton is released. Frames and joint names are
    // copied out while both still exist.
    AvMotion motion;
    result.ok = ParserOpenCOLLADA::parseMemory(motion, *skeleton, text.data(), text.size(),
                                               "bad.dae", scale, true, true);
    result.frames = motion.frames();
    for (SkJoint* j : skeleton->joints()) result.text += j->name() + " ";
  }
  result.joints = skeleton->joints().size();
  skeleton->unref();
  // Copied after the release, so lines logged while the skeleton goes away would be included.
  result.lines = log.lines;
  for (const std::string& line : log.lines) result.text += line;
  return result;
}

Result readOgre(const std::string& text) {
  Result result;
  AvTestLogCapture log;
  AvSkeleton* skeleton = new AvSkeleton;
  skeleton->ref();
  std::vector<AvMotion*> motions;
  result.ok = ParserOgreSkeleton::parseMemory(*skeleton, motions, text.data(), text.size(),
                                              "bad.skeleton.xml", 1.0f, true, true);
  // The parser hands over one allocated motion per animation and the caller deletes them. Frame
  // counts are added up, so two motions of 3 and 4 frames give 7.
  for (AvMotion* m : motions) {
    result.frames += m->frames();
    result.text += m->getName() + " ";
    delete m;
  }
  for (SkJoint* j : skeleton->joints()) result.text += j->name() + " ";
  result.joints = skeleton->joints().size();
  skeleton->unref();
  result.lines = log.lines;
  for (const std::string& line : log.lines) result.text += line;
  return result;
}

std::string fixtureText(const std::string& name) {
  // A fixture that cannot be opened gives an empty string, not an error. Binary mode keeps the
  // bytes as they are on disk.
  std::ifstream in(assetFixture(name), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string keysText(int n) {
  std::string text;
  // Three keys give "0 1 2 ", with a trailing space.
  for (int i = 0; i < n; i++) text += std::to_string(i) + " ";
  return text;
}

long peakMemoryKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // On Linux this is in KiB and is the highest use since the process started. It never goes down,
  // so a difference shows only growth beyond the earlier peak.
  return usage.ru_maxrss;
}

std::string repeat(const std::string& piece, int n) {
  std::string text;
  // The full size is reserved once, because some callers ask for 100000 copies.
  text.reserve(piece.size() * size_t(n));
  for (int i = 0; i < n; i++) text += piece;
  return text;
}

TEST(AssetBadInput, BrokenDocumentsFailWithALogLine) {
  const std::string dae = fixtureText("two_joints.dae");
  const std::string ogre = fixtureText("arm.skeleton.xml");
  struct Row {
    const char* what;
    std::string text;
  };
  // Every row goes to both parsers, so each text has to be unreadable for COLLADA and for Ogre
  // alike. The binary row passes its length of 6, since its first byte is zero and would otherwise
  // end the string at once.
  const std::vector<Row> rows = {
      {"empty", ""},
      {"not XML", "HIERARCHY\nROOT hips\n{ OFFSET 0 0 0 }\n"},
      {"binary", std::string("\0\x01\xff\xfe<\x80", 6)},
      {"truncated COLLADA", dae.substr(0, dae.size() / 2)},
      {"truncated Ogre", ogre.substr(0, ogre.size() / 2)},
      {"mismatched tags", "<COLLADA><library_visual_scenes></COLLADA></library_visual_scenes>"},
      {"two roots", "<skeleton/><skeleton/>"},
  };
  for (const Row& row : rows) {
    for (const Result& r : {readCollada(row.text), readOgre(row.text)}) {
      EXPECT_FALSE(r.ok) << row.what;
      // Failing silently is not enough: the user must get at least one log line, and no half-built
      // joints may stay in the skeleton.
      EXPECT_FALSE(r.lines.empty()) << row.what;
      EXPECT_EQ(r.joints, 0u) << row.what;
    }
  }
  AvTestLogCapture log;
  AvSkeleton* skeleton = new AvSkeleton;
  skeleton->ref();
  AvMotion motion;
  std::vector<AvMotion*> motions;
  // These calls go through the file entry points, where a missing file is to be reported as a
  // false result and not as an exception that reaches the caller.
  EXPECT_FALSE(ParserOpenCOLLADA::parse(motion, *skeleton, assetFixture("missing.dae"), 1, true, true));
  EXPECT_FALSE(ParserOgreSkeleton::parse(*skeleton, motions, assetFixture("missing.xml"), 1, true, true));
  EXPECT_TRUE(motions.empty());
  EXPECT_TRUE(loggedText(log, "missing.dae"));
  // The wording differs from the class name ParserOpenCOLLADA, so the message must be matched
  // exactly as it is logged.
  EXPECT_TRUE(loggedText(log, "Unexpected Exception in ParseOpenCollada::parse()"));
  EXPECT_TRUE(loggedText(log, "Unexpected Exception in ParserOgreSkeleton::parse()"));
  EXPECT_TRUE(loggedText(log, "missing.xml"));
  skeleton->unref();
}

TEST(AssetBadInput, BrokenFilesRegisterNothing) {
  AvScene::destroyScene();
  AvScene* scene = AvScene::getScene();
  ScratchDir dir("bad_assets");
  const std::string dae = fixtureText("two_joints.dae");
  const std::string ogre = fixtureText("arm.skeleton.xml");
  // Each temporary stream is closed at the end of its statement, so the files are complete on disk
  // before the folder is loaded.
  std::ofstream(dir.file("cut.dae"), std::ios::binary) << dae.substr(0, dae.size() - 40);
  std::ofstream(dir.file("cut.skeleton.xml"), std::ios::binary) << ogre.substr(0, ogre.size() - 40);
  AvAssetManager* assets = scene->getAssetManager();
  AvTestLogCapture log;
  // The return values are left unchecked. What counts is that neither loader registers anything
  // from a folder holding both cut files.
  assets->load_motions(dir.str(), true);
  assets->load_skeletons(dir.str(), 1.0);
  EXPECT_EQ(assets->getNumMotions(), 0);
  EXPECT_EQ(assets->getNumSkeletons(), 0);
  EXPECT_FALSE(log.lines.empty());
  AvScene::destroyScene();
}

// Walks are iterative: nesting far deeper than any stack could recurse reads in bounded stack.
TEST(AssetBadInput, DeepNestingReads) {
  const int depth = 100000;
  {
    const std::string joints = repeat("<node type=\"JOINT\" name=\"j\">", depth) +
                               repeat("</node>", depth);
    const Result r = readCollada(colladaDocument(joints));
    EXPECT_TRUE(r.ok);
    // All the joints share the name "j", so this also shows that duplicate names are kept as
    // separate joints.
    EXPECT_EQ(r.joints, size_t(depth));
  }
  {
    // Nodes that are not joints, material bindings at the bottom.
    const std::string nodes = repeat("<node type=\"NODE\">", depth) +
                              "<bind_material><technique_common><instance_material symbol=\"s\" "
                              "target=\"#m\"/></technique_common></bind_material>" +
                              repeat("</node>", depth);
    const Result r = readCollada(colladaDocument(nodes));
    EXPECT_TRUE(r.ok);
    // A scene without joints counts as a successful read that gives an empty skeleton.
    EXPECT_EQ(r.joints, 0u);
  }
  {
    // The only channel sits inside 100000 nested animation elements. Its 2 keys must still come
    // out as 2 frames.
    const std::string animations =
        repeat("<animation>", depth) +
        colladaAnimation("m", "a/translateX", "0 1", 2, "1 2", 2, 1) + repeat("</animation>", depth);
    const Result r = readCollada(colladaDocument("<node type=\"JOINT\" name=\"a\"/>", animations));
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.frames, 2);
  }
  {
    const Result r = readOgre(repeat("<x>", depth) + "<skeleton/>" + repeat("</x>", depth));
    EXPECT_FALSE(r.ok);
    // The message shows that the read got through the nesting and failed for lack of a hierarchy,
    // not because of the depth.
    EXPECT_TRUE(r.text.find("<hierarchy> was not found") != std::string::npos);
  }
}

TEST(AssetBadInput, EntityExpansionIsCapped) {
  // Each entity repeats the one before it ten times: a0 is 2 characters, a1 is 20, and a20 would
  // be 2 * 10^20. The document itself stays small.
  std::string bomb = "<?xml version=\"1.0\"?>\n<!DOCTYPE COLLADA [\n<!ENTITY a0 \"ha\">\n";
  for (int i = 1; i <= 20; i++)
    bomb += "<!ENTITY a" + std::to_string(i) + " \"" + repeat("&a" + std::to_string(i - 1) + ";", 10) + "\">\n";
  bomb += "]>\n<COLLADA><library_visual_scenes><visual_scene><node type=\"JOINT\" name=\"j\">"
          "<extra>&a20;</extra></node></visual_scene></library_visual_scenes></COLLADA>";
  // Taken after the text is built, so the text does not count against the limit of 256 MiB.
  const long before = peakMemoryKiB();
  for (const Result& r : {readCollada(bomb), readOgre(bomb)}) {
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.lines.empty());
  }
  EXPECT_LT(peakMemoryKiB() - before, 256 * 1024);
}

TEST(AssetBadInput, ExternalEntitiesAreNeverRead) {
  ScratchDir dir("external_entity");
  const std::string secret = dir.file("secret.txt");
  std::ofstream(secret) << "7 8 9 TOPSECRET";
  // The same file is named once as a URI and once as a plain path, since a reader might resolve
  // only one of the two forms.
  for (const std::string& reference : {"file://" + secret, secret}) {
    const std::string text = "<?xml version=\"1.0\"?>\n<!DOCTYPE COLLADA [\n<!ENTITY leak SYSTEM \"" +
                             reference + "\">\n]>\n" +
                             "<COLLADA><library_visual_scenes><visual_scene><node type=\"JOINT\" "
                             "name=\"j\"><translate>&leak;</translate></node></visual_scene>"
                             "</library_visual_scenes></COLLADA>";
    const Result r = readCollada(text);
    // Whether the read succeeds is left open. The test only requires that the file's text shows up
    // in neither the names nor the log.
    EXPECT_EQ(r.text.find("TOPSECRET"), std::string::npos) << reference;
    const Result o = readOgre(text + "<skeleton><bones><bone id=\"&leak;\" name=\"b\"/></bones></skeleton>");
    EXPECT_EQ(o.text.find("TOPSECRET"), std::string::npos) << reference;
  }
  // An external DTD is not fetched either.
  const std::string withDtd = "<?xml version=\"1.0\"?>\n<!DOCTYPE skeleton SYSTEM \"" + secret +
                              "\">\n<skeleton><bones/><bonehierarchy/></skeleton>";
  // Here the file is named as the document type's external subset and not by an entity, which is a
  // separate way for an XML parser to open it.
  const Result r = readOgre(withDtd);
  EXPECT_EQ(r.text.find("TOPSECRET"), std::string::npos);
}

TEST(AssetBadInput, HugeCountsAllocateNothing) {
  // The declared counts are 1000000000 and 2147483647, yet each array holds two numbers. The
  // stride would put the second key's value at index 1000000000, far beyond the data.
  const std::string animation =
      "<animation><source id=\"t\"><float_array count=\"1000000000\">0 1</float_array></source>"
      "<source id=\"v\"><float_array count=\"2147483647\">5 6</float_array>"
      "<technique_common><accessor stride=\"1000000000\"/></technique_common></source>"
      "<sampler id=\"s\"><input semantic=\"INPUT\" source=\"#t\"/><input semantic=\"OUTPUT\" "
      "source=\"#v\"/></sampler><channel source=\"#s\" target=\"a/translateX\"/></animation>";
  const long before = peakMemoryKiB();
  const Result r = readCollada(colladaDocument("<node type=\"JOINT\" name=\"a\"/>", animation));
  EXPECT_TRUE(r.ok);
  // The number of frames follows the two times really present, not the declared count.
  EXPECT_EQ(r.frames, 2);
  // The limit is 64 MiB. Space for the declared counts would take gigabytes.
  EXPECT_LT(peakMemoryKiB() - before, 64 * 1024);
}

// A small file of many joints and many keys would ask for their product in floats.
TEST(AssetBadInput, MotionsGrowingWithTheSquareOfTheFileAreRefused) {
  std::string joints;
  joints.reserve(3500000);
  // An entry is at most 34 characters, so the 3500000 reserved above hold all 100000 of them.
  for (int i = 0; i < 100000; i++) joints += "<node type=\"JOINT\" name=\"j" + std::to_string(i) + "\"/>";
  const std::string times = keysText(10000);
  // Animating one joint with 10000 keys is enough. Even at a single float per joint and frame,
  // 100000 * 10000 is 10^9 floats, about 4 GB.
  const std::string animation = colladaAnimation("m", "j0/translateX", times, 10000, times, 10000, 1);
  const long before = peakMemoryKiB();
  const Result r = readCollada(colladaDocument(joints, animation));
  EXPECT_FALSE(r.ok);
  // The log text ties the failure to the size limit, so a read that fails for some other reason
  // does not pass the test.
  EXPECT_TRUE(r.text.find("too large") != std::string::npos);
  EXPECT_EQ(r.frames, 0);
  EXPECT_LT(peakMemoryKiB() - before, 1024 * 1024);

  std::string tracks;
  for (int b = 0; b < 2000; b++) {
    tracks += "<track bone=\"b" + std::to_string(b) + "\"><keyframes>";
    // Track b has the times 5b to 5b + 4, so track 1 has 5 to 9 and no two tracks share a time.
    // That makes 10000 distinct times, and 2000 tracks sampled at each of them would need 20
    // million poses.
    for (int k = 0; k < 5; k++) tracks += "<keyframe time=\"" + std::to_string(b * 5 + k) + "\"/>";
    tracks += "</keyframes></track>";
  }
  const Result o = readOgre("<skeleton><animations><animation name=\"a\" length=\"1\"><tracks>" +
                            tracks + "</tracks></animation></animations></skeleton>");
  EXPECT_FALSE(o.ok);
  EXPECT_TRUE(o.text.find("too large") != std::string::npos);
}

TEST(AssetBadInput, NumbersReadTheSameUnderADecimalCommaLocale) {
  // Flattens everything numeric from both fixtures into one list in a fixed order, so two runs can
  // be compared element by element. It runs twice, so it releases its skeletons and motions each
  // time.
  auto snapshot = [] {
    std::vector<float> values;
    AvSkeleton* skeleton = new AvSkeleton;
    skeleton->ref();
    AvMotion motion;
    // The scale of 0.01 passes through the read as well, so scaled offsets are part of the
    // comparison.
    EXPECT_TRUE(ParserOpenCOLLADA::parse(motion, *skeleton, assetFixture("two_joints.dae"), 0.01f, true, true));
    for (SkJoint* j : skeleton->joints())
      for (int a = 0; a < 3; a++) values.push_back(j->offset()[a]);
    for (int f = 0; f < motion.frames(); f++)
      values.insert(values.end(), motion.posture(f), motion.posture(f) + motion.posture_size());
    skeleton->unref();
    AvSkeleton* ogre = new AvSkeleton;
    ogre->ref();
    std::vector<AvMotion*> motions;
    EXPECT_TRUE(ParserOgreSkeleton::parse(*ogre, motions, assetFixture("arm.skeleton.xml"), 1.0f, true, true));
    for (SkJoint* j : ogre->joints()) {
      for (int a = 0; a < 3; a++) values.push_back(j->offset()[a]);
      values.push_back(j->quat()->base().w);
    }
    for (AvMotion* m : motions) {
      for (int f = 0; f < m->frames(); f++) {
        // Key times are kept next to the postures, because a misread time could leave the pose
        // values unchanged.
        values.push_back(m->keytime(f));
        values.insert(values.end(), m->posture(f), m->posture(f) + m->posture_size());
      }
      delete m;
    }
    ogre->unref();
    return values;
  };
  // The reference run must come before the locale object is made, as it has to read under the
  // ordinary decimal point.
  const std::vector<float> plain = snapshot();
  DecimalCommaLocale locale;
  // Such a locale may not be installed on the machine, and then there is nothing to compare.
  if (!locale.active()) GTEST_SKIP() << locale.why();
  // The comparison is exact, with no tolerance: the same text must give the same floats under
  // either locale.
  EXPECT_EQ(snapshot(), plain);
  // Fractions matter in the fixtures: a reader stopping at the '.' would differ.
  EXPECT_NE(std::find(plain.begin(), plain.end(), 0.5f), plain.end());
}

}  // namespace
