// Files made by other tools, read where Debian's packages put them (assimp-testmodels,
// pink-pony-data); each test skips with a message when its package is not installed.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <xercesc/dom/DOM.hpp>

#include "assets/asset_test_support.h"
#include "assets/av_xml_document.h"
#include "assets/parser_ogre_skeleton.h"
#include "assets/parser_open_collada.h"
#include "gm/gm_number_text.h"
#include "skeleton/av_motion.h"
#include "skeleton/av_skeleton.h"
#include "skeleton/sk_channel_array.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_joint_quat.h"

namespace {

using Element = ParserOpenCOLLADA::DOMElement;

// This has to be a macro: GTEST_SKIP returns from the function it stands in, so inside a helper it
// would leave the helper and the test would run on.
#define SKIP_WITHOUT(path, package)                                                  \
  if (!std::filesystem::exists(path))                                                \
  GTEST_SKIP() << (path) << " is not installed (Debian package " << (package) << ")"

// The base class members are built before this constructor's body, so the log is already capturing
// when the parse starts.
struct ColladaRead : ColladaReadResult {
  explicit ColladaRead(const std::string& path, float scale = 1.0f) {
    ok = ParserOpenCOLLADA::parse(motion, *skeleton, path, scale, true, true);
  }
  // The search is for the exact spellings "ERROR" and "Exception" anywhere in a line, so other log
  // output does not count as a failure.
  bool loggedError() const {
    for (const std::string& line : log.lines)
      if (line.find("ERROR") != std::string::npos || line.find("Exception") != std::string::npos)
        return true;
    return false;
  }
};

std::vector<float> numbersOf(const Element* element) {
  std::vector<float> out;
  std::string text = avXmlToUtf8(element->getTextContent());
  const char* p = text.c_str();
  while (*p) {
    double v = 0;
    const char* end = gm_read_number(p, v);
    // Nothing was read at this character, so step over it. Separators are passed this way, and the
    // loop moves forward on any text.
    if (end == p) {
      ++p;
      continue;
    }
    out.push_back(float(v));
    p = end;
  }
  return out;
}

// The file's own view of its matrix channels: for each target node id, the output matrices of
// its last channel, and the input times of its first.
struct MatrixTracks {
  std::map<std::string, std::vector<float>> lastMatrices;
  std::map<std::string, std::vector<float>> firstTimes;
};

// Follows the file's own links: a channel names a sampler, the sampler names its input and output
// sources, and a source holds a float_array. This gives values to compare the motion with that do
// not pass through the reader's own motion code. The element pointers are valid while document
// lives, and the numbers are copied out, so the result does not depend on it. If the file gives no
// COLLADA element, both maps are empty.
MatrixTracks matrixTracksOf(const std::string& path) {
  MatrixTracks tracks;
  std::unique_ptr<AvXmlDocument> document;
  const Element* root = ParserOpenCOLLADA::getNode("COLLADA", path, 1, document);
  if (!root) return tracks;
  std::vector<Element*> elements;
  std::map<std::string, const Element*> sources;
  ParserOpenCOLLADA::collectNodes("source", root, elements);
  for (const Element* e : elements) sources[ParserOpenCOLLADA::getAttributeText(e, "id")] = e;
  elements.clear();
  std::map<std::string, std::pair<std::string, std::string>> samplers;
  ParserOpenCOLLADA::collectNodes("sampler", root, elements);
  for (const Element* s : elements) {
    std::vector<Element*> inputs;
    ParserOpenCOLLADA::collectNodes("input", s, inputs);
    auto& io = samplers[ParserOpenCOLLADA::getAttributeText(s, "id")];
    for (const Element* i : inputs) {
      const std::string semantic = ParserOpenCOLLADA::getAttributeText(i, "semantic");
      // The reference is written as "#id", and dropping the first character gives the key used in
      // sources. The attribute must not be empty, since substr(1) throws on an empty string.
      const std::string source = ParserOpenCOLLADA::getAttributeText(i, "source").substr(1);
      if (semantic == "INPUT") io.first = source;
      if (semantic == "OUTPUT") io.second = source;
    }
  }
  elements.clear();
  ParserOpenCOLLADA::collectNodes("channel", root, elements);
  for (const Element* c : elements) {
    const std::string target = ParserOpenCOLLADA::getAttributeText(c, "target");
    // A target such as "id-bone-7/transform" is cut to "id-bone-7". Without a slash, find returns
    // npos and the whole text is kept.
    const std::string node = target.substr(0, target.find('/'));
    const auto& io = samplers[ParserOpenCOLLADA::getAttributeText(c, "source").substr(1)];
    // Plain assignment lets a later channel of the same node replace the matrices, while the count
    // check below keeps the times of the first. The test relies on this difference.
    tracks.lastMatrices[node] = numbersOf(ParserOpenCOLLADA::getNode("float_array", sources[io.second]));
    if (!tracks.firstTimes.count(node))
      tracks.firstTimes[node] = numbersOf(ParserOpenCOLLADA::getNode("float_array", sources[io.first]));
  }
  return tracks;
}

// The file writes the translation as the last column, while the matrix products below put the
// joint's own matrix before its parent's, so the rows and columns have to be swapped. The index
// counts floats, and 16 of them must follow it.
GmMat transposed(const std::vector<float>& values, size_t at) {
  GmMat m(values.data() + at);
  m.transpose();
  return m;
}

TEST(RealColladaFiles, AnimationClipsSkeletonAndMatrixMotion) {
  const std::string path = std::string(kAssimpCollada) + "library_animation_clips.dae";
  SKIP_WITHOUT(path, "assimp-testmodels");
  ColladaRead r(path);
  ASSERT_TRUE(r.ok);
  EXPECT_FALSE(r.loggedError());
  const std::vector<std::string> names = {"Bone", "Bone.001", "Bone.002", "Bone.003", "Bone.004"};
  ASSERT_EQ(r.skeleton->joints().size(), names.size());
  // The ids run from id-bone-3 to id-bone-7 and the sids from 0 to 4, so Bone.004 at index 4 is
  // id-bone-7. Both lookups into the tracks below depend on that numbering.
  for (size_t i = 0; i < names.size(); i++) {
    SkJoint* j = r.skeleton->joints()[i];
    EXPECT_EQ(j->name(), names[i]);
    EXPECT_EQ(j->alt_name(1), "id-bone-" + std::to_string(i + 3));
    EXPECT_EQ(j->alt_name(2), "id-skelbones-2-" + std::to_string(i));
  }
  EXPECT_EQ(r.skeleton->joints()[4]->parent(), r.skeleton->joints()[2]);
  // The root's file matrix turns Y to -Z with a translation of -1 in Z; the Z-up turn brings
  // that translation onto Y.
  EXPECT_TRUE(near(r.skeleton->root()->offset(), GmVec(0, -1, 0), 1e-5f));

  const MatrixTracks tracks = matrixTracksOf(path);
  // The NODE "Armature" is animated too; the first usable channel is the bend clip's Bone.004.
  const std::vector<float>& times = tracks.firstTimes.at("id-bone-7");
  ASSERT_EQ(times.size(), 15u);
  ASSERT_EQ(r.motion.frames(), 15);
  for (int k = 0; k < 15; k++) EXPECT_FLOAT_EQ(r.motion.keytime(k), times[size_t(k)]);
  // Five joints with three position channels and one quaternion each.
  EXPECT_EQ(r.motion.channels().size(), 20);

  const GmMat zUp = [] {
    GmMat m;
    GmQuat(GmVec(1, 0, 0), -1.570795f).get_mat(m);
    return m;
  }();
  SkChannelArray& channels = r.motion.channels();
  for (int k = 0; k < 15; k++) {
    float* v = r.motion.posture(k);
    for (int c = 0; c < channels.size(); c++) {
      SkJoint* j = r.skeleton->search_joint(channels.name(c));
      const int at = channels.float_position(c);
      // A quaternion channel takes four floats from its position in the posture. Any other channel
      // takes one, and its type, converted to an integer, serves as the axis index.
      if (channels.type(c) == SkChannel::Quat)
        j->quat()->value(GmQuat(v + at));
      else
        j->pos()->value(int(channels.type(c)), v[at]);
    }
    // The globals are computed from the values just set, so this has to come after the whole
    // posture has been applied and before gmat() is read.
    r.skeleton->update_global_matrices();
    // Each joint's file matrix (of its last channel) chained over its parents, the Z-up turn
    // at the top; the NODE above the root contributes nothing.
    std::vector<GmMat> globals;
    for (size_t i = 0; i < names.size(); i++) {
      SkJoint* j = r.skeleton->joints()[i];
      // The parent's entry must already be in globals, so this needs parents listed before their
      // children: Bone.004 at index 4 reads entry 2. The reference may point into the vector, and
      // it is used before push_back can move the elements.
      const GmMat& above = j->parent() ? globals[size_t(j->parent()->index())] : zUp;
      GmMat expected;
      // Matrices lie one after the other, 16 floats per frame, so frame 14 starts at float 224.
      expected.mult(transposed(tracks.lastMatrices.at(j->alt_name(1)), size_t(k) * 16), above);
      globals.push_back(expected);
      for (int e = 0; e < 16; e++)
        EXPECT_NEAR(j->gmat()[e], expected[e], 2e-4) << names[i] << " frame " << k << " element " << e;
    }
  }
}

TEST(RealColladaFiles, NestedAnimationGivesFortyFramesOfBone) {
  const std::string path = std::string(kAssimpCollada) + "box_nested_animation.dae";
  SKIP_WITHOUT(path, "assimp-testmodels");
  ColladaRead r(path);
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(r.skeleton->joints().size(), 1u);
  EXPECT_EQ(r.skeleton->root()->name(), "Bone");
  ASSERT_EQ(r.motion.frames(), 40);
  EXPECT_NEAR(r.motion.keytime(39), 1.666667f, 1e-6);
  // The matrix track moves the bone: its frames differ.
  const int q = r.motion.channels().float_position(r.motion.channels().search("Bone", SkChannel::Quat));
  bool moves = false;
  // One component of the quaternion is compared with frame 0, and a single differing frame is
  // enough.
  for (int k = 1; k < 40; k++) moves = moves || r.motion.posture(k)[q + 1] != r.motion.posture(0)[q + 1];
  EXPECT_TRUE(moves);
}

TEST(RealColladaFiles, FilesWithoutJointsAndOddEncodingsReadCleanly) {
  // Only the folder is checked here, not each file in it. For these files a read that finds no
  // joints still counts as a success and leaves an empty skeleton.
  SKIP_WITHOUT(std::string(kAssimpCollada), "assimp-testmodels");
  for (const char* name : {"anims_with_full_rotations_between_keys.DAE", "cube_UTF16LE.dae",
                           "cube_UTF8BOM.dae", "cube_xmlspecialchars.dae", "cube_emptyTags.dae",
                           "regr01.dae"}) {
    ColladaRead r(std::string(kAssimpCollada) + name);
    EXPECT_TRUE(r.ok) << name;
    EXPECT_FALSE(r.loggedError()) << name;
    EXPECT_TRUE(r.skeleton->joints().empty()) << name;
  }
}

// Holds one reference to the skeleton and owns the motions, which the parser hands over as raw
// pointers; the destructor gives up both. The log is a member, so it is capturing before the
// constructor's body calls the parser.
struct OgreRead {
  AvSkeleton* skeleton = new AvSkeleton;
  std::vector<AvMotion*> motions;
  bool ok = false;
  AvTestLogCapture log;

  OgreRead(const std::string& path, bool readMotions) {
    skeleton->ref();
    ok = ParserOgreSkeleton::parse(*skeleton, motions, path, 1.0f, true, readMotions);
  }
  ~OgreRead() {
    for (AvMotion* m : motions) delete m;
    skeleton->unref();
  }
};

TEST(RealOgreFiles, AMeshFileHasNoSkeleton) {
  const std::string path = "/usr/share/assimp/models/Ogre/TheThing/Mesh.mesh.xml";
  SKIP_WITHOUT(path, "assimp-testmodels");
  OgreRead r(path, false);
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(loggedText(r.log, "<skeleton> was not found in file " + path + "."));
}

TEST(RealOgreFiles, PonySkeletonAndItsGaits) {
  SKIP_WITHOUT(std::string(kPonySkeleton), "pink-pony-data");
  OgreRead r(kPonySkeleton, true);
  ASSERT_TRUE(r.ok);
  // 31 bones; the two without a parent hang under a joint named after the file.
  ASSERT_EQ(r.skeleton->joints().size(), 32u);
  // The joint list does not begin with the root: Bone is at index 0, while the joint named after
  // the file is reached through root().
  EXPECT_EQ(r.skeleton->joints()[0]->name(), "Bone");
  EXPECT_EQ(r.skeleton->joints()[0]->alt_name(1), "14");
  SkJoint* root = r.skeleton->root();
  EXPECT_EQ(root->name(), "Pony-animated.skeleton");
  ASSERT_EQ(root->num_children(), 2);
  EXPECT_EQ(root->child(0)->name(), "Bone");
  EXPECT_EQ(root->child(1)->name(), "Bone.004");
  for (SkJoint* j : r.skeleton->joints()) {
    SkJoint* up = j;
    // With 32 joints a path to the root takes at most 31 steps. The limit of 40 makes a loop in
    // the parents fail the check instead of hanging the test, and a path that ends in null fails
    // too.
    for (int steps = 0; up && up != root && steps < 40; steps++) up = up->parent();
    EXPECT_EQ(up, root) << j->name();
  }

  ASSERT_EQ(r.motions.size(), 2u);
  struct Gait {
    const char* name;
    int frames;
    float end;
  };
  // Both lengths fit a spacing of 0.04 seconds: 24 steps give 0.96 and 32 steps give 1.28.
  const Gait gaits[2] = {{"Trot", 25, 0.96f}, {"Gallop", 33, 1.28f}};
  for (int g = 0; g < 2; g++) {
    AvMotion* m = r.motions[size_t(g)];
    EXPECT_EQ(m->getName(), gaits[g].name);
    ASSERT_EQ(m->frames(), gaits[g].frames) << gaits[g].name;
    EXPECT_FLOAT_EQ(m->keytime(0), 0.0f);
    EXPECT_NEAR(m->keytime(m->frames() - 1), gaits[g].end, 1e-6);
    SkChannelArray& channels = m->channels();
    // All 31 bones with four channels each would make 124, so staying below that shows that some
    // channels were left out.
    EXPECT_LT(channels.size(), 31 * 4);
    for (int c = 0; c < channels.size(); c++) {
      if (channels.type(c) != SkChannel::Quat) continue;
      for (int k = 0; k < m->frames(); k++) {
        const float* q = m->posture(k) + channels.float_position(c);
        EXPECT_NEAR(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3], 1.0f, 1e-4)
            << channels.name(c) << " frame " << k;
      }
    }
  }
  // Bones keyed in neither gait have no channels: Bone.003 is keyed in only one.
  int tracked = 0;
  for (int c = 0; c < r.motions[0]->channels().size(); c++)
    tracked += r.motions[0]->channels().name(c) == "Bone.003";
  int trackedGallop = 0;
  for (int c = 0; c < r.motions[1]->channels().size(); c++)
    trackedGallop += r.motions[1]->channels().name(c) == "Bone.003";
  // The three position channels and the quaternion of Bone.003 appear in one motion, and the other
  // motion adds zero.
  EXPECT_EQ(tracked + trackedGallop, 4);
}

}  // namespace
