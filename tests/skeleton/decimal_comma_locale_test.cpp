// The skeleton and motion formats under a host locale whose decimal mark is a comma: each file
// reads and writes exactly as it does in the "C" locale.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "gm/decimal_comma_locale.h"
#include "gm/gm_input.h"
#include "gm/gm_output.h"
#include "gm/gm_string.h"
#include "skeleton/av_motion.h"
#include "skeleton/motion_test_support.h"
#include "skeleton/parser_asf_amc.h"
#include "skeleton/parser_bvh.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_skeleton.h"
#include "support/scratch_dir.h"

namespace {

const char kSkeleton[] =
    "set_name body\n"
    "skeleton root base {\n"
    "  offset 1.5 2.25 -0.125\n"
    "  channel XPos 0.5 lim -1.5 1.5 channel YPos 1 free channel ZPos 0 free\n"
    "  channel Quat\n"
    "  joint arm { offset 4.75 0 0 euler XYZ channel XRot 12.5 lim -30.5 30.5\n"
    "    prerot axis 0 0 1 ang 22.5 }\n"
    "}\n"
    "add_posture name rest 0.25 1.5 0 1 0 0 0 0.5\n"
    "end\n";

const char kMotion[] =
    "SkMotion\nname walk\nchannels 3\nbase XPos\nbase Quat\narm XRot\n"
    "frames 2\n"
    "kt 0 fr 1.5 0.1 0.2 0.3 12.5\n"
    "kt 0.0333 fr -2.25 0 0.5 0 -7.75\n"
    "ready time: 0.0125\nstrokeStart time: 0.015\nemphasis time: 0.02\nstroke time: 0.025\n"
    "relax time: 0.03\n\nspeed: 1.25\n";

const char kBvh[] =
    "HIERARCHY\nROOT Hips\n{\n\tOFFSET 0.5 1.25e1 -0.75\n"
    "\tCHANNELS 6 Xposition Yposition Zposition Zrotation Yrotation Xrotation\n"
    "\tJOINT Spine\n\t{\n\t\tOFFSET 0 2.5 0\n\t\tCHANNELS 3 Zrotation Yrotation Xrotation\n"
    "\t\tEnd Site\n\t\t{\n\t\t\tOFFSET 0 1.5 0\n\t\t}\n\t}\n}\n"
    "MOTION\nFrames: 2\nFrame Time: 0.0333333\n"
    "1.5 12.5 -0.75 10.5 -20.25 3.5e1 1.25 2.5 3.75\n"
    "2.5 13.5 -1.75 11.5 -21.25 3.6e1 -1.25 -2.5 -3.75\n";

std::string skText(SkSkeleton& sk) {
  GmString text;
  GmOutput out(text);
  sk.save(out);
  return std::string(static_cast<const char*>(text));
}

std::string skmText(SkMotion& m) {
  GmString text;
  GmOutput out(text);
  m.save(out);
  return std::string(static_cast<const char*>(text));
}

// The skeleton read from a file (postures are read straight from the FILE there) and saved.
std::string skFromFile(const std::string& path) {
  SkSkeleton sk;
  GmInput in;
  in.init(path.c_str(), "r");
  EXPECT_TRUE(sk.loadSk(in, 2.0));
  return skText(sk);
}

std::string skmFromText(const std::string& text, double scale = 0.5) {
  AvMotion m;
  GmInput in(text.c_str(), 0);
  EXPECT_TRUE(m.load(in, scale));
  EXPECT_EQ(m.getMetaDataDouble("speed"), 1.25);
  return skmText(m);
}

std::string bvhRead(const std::string& path) {
  SkSkeleton sk;
  AvMotion m;
  std::ifstream file(path);
  EXPECT_TRUE(ParserBVH::parse(sk, m, "bvh", file, 0.5f));
  return skText(sk) + skmText(m);
}

std::string bvhMotionOnly(const std::string& text) {
  AvMotion m;
  GmInput in(text.c_str(), 0);
  EXPECT_TRUE(m.load(in));
  return skmText(m);
}

std::string asfAmcRead() {
  const std::string dir = std::string(AVATERA_TEST_DATA_DIR) + "/asf/";
  SkSkeleton sk;
  AvMotion m;
  std::ifstream asf(dir + "two_bones.asf");
  std::ifstream amc(dir + "two_bones.amc");
  EXPECT_TRUE(ParserASFAMC::parse(amc, sk, m, asf, 0.5f));
  return skText(sk) + skmText(m);
}

// Everything each reader made of its text, and what each writer wrote, read and written in the
// "C" locale first and then under the decimal-comma one.
TEST(DecimalCommaLocale, SkeletonAndMotionFormatsReadAndWriteAsInTheCLocale) {
  const ScratchDir scratch("decimal_comma");
  const std::string skPath = scratch.file("body.sk");
  std::ofstream(skPath) << kSkeleton;
  const std::string bvhPath = scratch.file("walk.bvh");
  std::ofstream(bvhPath) << kBvh;

  const std::string sk = skFromFile(skPath);
  const std::string skm = skmFromText(kMotion);
  const std::string bvh = bvhRead(bvhPath);
  const std::string bvhMotion = bvhMotionOnly(kBvh);
  const std::string asfAmc = asfAmcRead();
  // Fractions are there to be lost.
  EXPECT_NE(sk.find("offset 3 4.500000 -0.250000"), std::string::npos) << sk;
  EXPECT_NE(sk.find("add_posture name rest 0.250000 1.500000"), std::string::npos) << sk;
  EXPECT_NE(skm.find("kt 0.0333 fr -1.125"), std::string::npos) << skm;
  EXPECT_NE(skm.find("ready time: 0.0125"), std::string::npos) << skm;

  DecimalCommaLocale locale;
  if (!locale.active()) GTEST_SKIP() << locale.why();
  EXPECT_EQ(skFromFile(skPath), sk);
  EXPECT_EQ(skmFromText(kMotion), skm);
  EXPECT_EQ(bvhRead(bvhPath), bvh);
  EXPECT_EQ(bvhMotionOnly(kBvh), bvhMotion);
  EXPECT_EQ(asfAmcRead(), asfAmc);
  // And what was written reads back to the same text.
  SkSkeleton again;
  GmInput skIn(sk.c_str(), 0);
  ASSERT_TRUE(again.loadSk(skIn));
  EXPECT_EQ(skText(again), sk);
  EXPECT_EQ(skmFromText(skm, 1.0), skm);
}

}  // namespace
