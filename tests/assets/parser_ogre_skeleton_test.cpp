// The Ogre XML skeleton reader: bones and their hierarchy, one motion per animation with keys
// spread over every key time of the animation, and the messages of incomplete files.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "assets/asset_test_support.h"
#include "assets/parser_ogre_skeleton.h"
#include "skeleton/av_motion.h"
#include "skeleton/av_skeleton.h"
#include "skeleton/sk_channel_array.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_joint_quat.h"

namespace {

// Holds the results of one read: a counted reference to the skeleton and sole ownership of the
// motions. It must not be copied, as both copies would release the same pointers.
struct Read {
  AvSkeleton* skeleton = new AvSkeleton;
  std::vector<AvMotion*> motions;
  bool ok = false;
  AvTestLogCapture log;

  // Takes the reference that the destructor gives back with unref(), so the skeleton lives as long
  // as this object.
  Read() { skeleton->ref(); }
  ~Read() {
    for (AvMotion* m : motions) delete m;
    skeleton->unref();
  }
  SkJoint* joint(const std::string& name) { return skeleton->search_joint(name); }
  // Looks up the channel by bone and type, then turns its index into an offset within the frame's
  // floats; the two differ because a Quat channel takes four floats and a position channel one. k
  // picks the float within the channel. A missing channel fails the test and yields NAN, which
  // also fails any later comparison, instead of indexing with -1. The frame f is not checked, so
  // callers stay below frames().
  float value(int motion, int f, const std::string& bone, SkChannel::Type type, int k = 0) {
    SkChannelArray& channels = motions[size_t(motion)]->channels();
    const int index = channels.search(bone, type);
    EXPECT_GE(index, 0) << bone;
    return index < 0 ? NAN : motions[size_t(motion)]->posture(f)[channels.float_position(index) + k];
  }
  GmVec position(int motion, int f, const std::string& bone) {
    return GmVec(value(motion, f, bone, SkChannel::XPos), value(motion, f, bone, SkChannel::YPos),
                 value(motion, f, bone, SkChannel::ZPos));
  }
  // Hands the four floats to GmQuat in the order in which the channel stores them.
  GmQuat rotation(int motion, int f, const std::string& bone) {
    return GmQuat(value(motion, f, bone, SkChannel::Quat, 0), value(motion, f, bone, SkChannel::Quat, 1),
                  value(motion, f, bone, SkChannel::Quat, 2), value(motion, f, bone, SkChannel::Quat, 3));
  }
};

// Parses text from memory. The path is not opened; it supplies the skeleton's name and appears in
// messages. The result sits behind a unique_ptr so that it is handed on without copying the Read.
std::unique_ptr<Read> readText(const std::string& text, float scale = 1.0f, bool readSkeleton = true,
                               bool readMotions = true, const std::string& path = "dir/ninja.skeleton.xml") {
  auto r = std::make_unique<Read>();
  r->ok = ParserOgreSkeleton::parseMemory(*r->skeleton, r->motions, text.data(), text.size(), path,
                                          scale, readSkeleton, readMotions);
  return r;
}

// Spine stands before hips although its id is higher, which tells file order from id order. The
// axis has length 2 to show that it is normalised. One bone has no id, and the second boneparent
// entry names it as a parent, to show that neither disturbs the rest.
const std::string kBones =
    "<bones>"
    "<bone id=\"1\" name=\"spine\"><position x=\"0\" y=\"2\" z=\"0\"/></bone>"
    "<bone id=\"0\" name=\"hips\"><position x=\"1\" y=\"2\" z=\"3\"/>"
    "<rotation angle=\"1.5707963\"><axis x=\"0\" y=\"0\" z=\"2\"/></rotation></bone>"
    "<bone name=\"noid\"/>"
    "</bones>"
    "<bonehierarchy><boneparent bone=\"spine\" parent=\"hips\"/><boneparent bone=\"spine\" parent=\"noid\"/>"
    "</bonehierarchy>";

// to_string writes six decimals, enough for the 0.0005 and 0.0009 used below to stay distinct
// times.
std::string key(float t, const std::string& body) {
  return "<keyframe time=\"" + std::to_string(t) + "\">" + body + "</keyframe>";
}
std::string translate(float x, float y, float z) {
  return "<translate x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\" z=\"" +
         std::to_string(z) + "\"/>";
}
// The angle is in radians.
std::string rotateZ(float angle) {
  return "<rotate angle=\"" + std::to_string(angle) + "\"><axis x=\"0\" y=\"0\" z=\"1\"/></rotate>";
}
// Empty keys give a track with an empty keyframes element, and an empty bone gives a track that
// belongs to no bone; both are used as test cases.
std::string track(const std::string& bone, const std::string& keys) {
  return "<track bone=\"" + bone + "\"><keyframes>" + keys + "</keyframes></track>";
}
// The attributes are pasted straight after the tag name, so they have to begin with a space. Tests
// replace them to leave out the name or the length.
std::string skeletonFile(const std::string& tracks, const std::string& animationAttributes =
                                                        " name=\"walk\" length=\"4\"") {
  return "<skeleton>" + kBones + "<animations><animation" + animationAttributes + "><tracks>" +
         tracks + "</tracks></animation></animations></skeleton>";
}

// At scale 0.01 the spine's offset is (0, 0.02, 0). The quarter turn of hips about z makes it
// (-0.02, 0, 0), and adding the hips offset (0.01, 0.02, 0.03) gives the global position checked
// last.
TEST(OgreSkeleton, BonesFormTheSkeletonInBoneOrder) {
  auto r = readText(skeletonFile(""), 0.01f);
  ASSERT_TRUE(r->ok);
  EXPECT_EQ(r->skeleton->getName(), "ninja.skeleton.xml");
  // The bone without an id becomes no joint.
  ASSERT_EQ(r->skeleton->joints().size(), 2u);
  SkJoint* spine = r->skeleton->joints()[0];
  SkJoint* hips = r->skeleton->joints()[1];
  EXPECT_EQ(spine->name(), "spine");
  // The id is kept as an alternative name, which is why search_joint finds the spine under "1" as
  // well.
  EXPECT_EQ(hips->alt_name(1), "0");
  EXPECT_EQ(r->skeleton->search_joint("1"), spine);
  // The later entry naming the missing bone as parent does not undo this link.
  EXPECT_EQ(spine->parent(), hips);
  EXPECT_EQ(r->skeleton->root(), hips);
  EXPECT_TRUE(near(hips->offset(), GmVec(0.01f, 0.02f, 0.03f)));
  EXPECT_TRUE(sameRotation(hips->quat()->base(), GmQuat(GmVec(0, 0, 1), 1.5707963f)));
  EXPECT_TRUE(hips->quat()->active());
  EXPECT_FALSE(hips->pos()->limits(0));
  // Two joints with four channels each: x, y and z position and one quaternion.
  EXPECT_EQ(r->skeleton->channels().size(), 8);
  // The child's global position follows the parent's rest rotation.
  EXPECT_TRUE(near(GmVec(spine->gmat()[12], spine->gmat()[13], spine->gmat()[14]),
                   GmVec(0.01f - 0.02f, 0.02f, 0.03f)));
}

// The frames of a motion are the sorted union of the key times of all its tracks. At a time where
// a bone has no key, its value is interpolated between the neighbouring keys, or held from the
// nearest one before its first and after its last.
TEST(OgreSkeleton, KeysAreSpreadOverEveryKeyTimeOfTheAnimation) {
  struct Row {
    const char* what;
    std::string tracks;
    // Expected key times, one frame each; x and angle have the same length.
    std::vector<float> times;
    // Expected spine x and z angle per frame.
    std::vector<float> x;
    std::vector<float> angle;
  };
  // The largest angle used is 3q = 1.2, well under half a turn, so the shorter way between two
  // keys is the intended one.
  const float q = 0.4f;
  // With keys at 1 and 3, frame 2 lies halfway: x = (1 + 3) / 2 = 2 and angle (q + 3q) / 2 = 2q.
  // For the close keys, plain interpolation at 0.0005 would give about 2.1, but the later key's 3
  // is expected. A key without a rotation counts as angle 0, one with an empty body still adds its
  // time, and so does the key at 5 in the track without a bone name. Times are not shifted to
  // start at 0.
  const std::vector<Row> rows = {
      {"{0,1} + {0.5}",
       track("hips", key(0, translate(0, 0, 0)) + key(1, translate(1, 0, 0))) +
           track("spine", key(0.5f, translate(5, 0, 0) + rotateZ(q))),
       {0, 0.5f, 1}, {5, 5, 5}, {q, q, q}},
      {"{0,2} within {0,1,2}",
       track("hips", key(1, translate(0, 0, 0))) +
           track("spine", key(0, translate(0, 0, 0)) + key(2, translate(2, 0, 0) + rotateZ(2 * q))),
       {0, 1, 2}, {0, 1, 2}, {0, q, 2 * q}},
      {"{1,3} within {0..4}",
       track("hips", key(0, "") + key(2, "") + key(4, "")) +
           track("spine", key(1, translate(1, 0, 0) + rotateZ(q)) + key(3, translate(3, 0, 0) + rotateZ(3 * q))),
       {0, 1, 2, 3, 4}, {1, 1, 2, 3, 3}, {q, q, 2 * q, 3 * q, 3 * q}},
      {"keys under 0.001 apart take the later",
       track("hips", key(0.0005f, "")) +
           track("spine", key(0, translate(1, 0, 0)) + key(0.0009f, translate(3, 0, 0))),
       {0, 0.0005f, 0.0009f}, {1, 3, 3}, {0, 0, 0}},
      {"a first key at 0.25",
       track("spine", key(0.25f, translate(1, 0, 0)) + key(0.75f, translate(2, 0, 0))),
       {0.25f, 0.75f}, {1, 2}, {0, 0}},
      {"a second track of a bone merges, the later key winning",
       track("spine", key(0, translate(1, 0, 0)) + key(1, translate(2, 0, 0))) +
           track("spine", key(1, translate(7, 0, 0)) + key(2, translate(8, 0, 0))),
       {0, 1, 2}, {1, 7, 8}, {0, 0, 0}},
      {"keyframes without time and tracks without keys are skipped",
       track("spine", "<keyframe>" + translate(9, 9, 9) + "</keyframe>" + key(1, translate(1, 0, 0))) +
           track("hips", "") + track("", key(5, "")),
       {1, 5}, {1, 1}, {0, 0}},
  };
  for (const Row& row : rows) {
    auto r = readText(skeletonFile(row.tracks));
    ASSERT_TRUE(r->ok) << row.what;
    ASSERT_EQ(r->motions.size(), 1u);
    AvMotion* m = r->motions[0];
    EXPECT_EQ(m->getName(), "walk");
    // Has to stop the row on a mismatch, since the loop uses f to index both the motion's frames
    // and the row's vectors.
    ASSERT_EQ(m->frames(), int(row.times.size())) << row.what;
    for (int f = 0; f < m->frames(); f++) {
      EXPECT_NEAR(m->keytime(f), row.times[size_t(f)], 1e-6) << row.what << " frame " << f;
      EXPECT_NEAR(r->value(0, f, "spine", SkChannel::XPos), row.x[size_t(f)], 1e-5) << row.what << " frame " << f;
      EXPECT_TRUE(sameRotation(r->rotation(0, f, "spine"), GmQuat(GmVec(0, 0, 1), row.angle[size_t(f)])))
          << row.what << " frame " << f;
    }
  }
}

// Scale keys are not read.
TEST(OgreSkeleton, OnlyPositionsAreScaledAndBonesWithoutTracksGetNoChannels) {
  // The translation (100, 200, 300) times 0.01 gives (1, 2, 3), while the angle 0.5 must come
  // through unscaled.
  auto r = readText(skeletonFile(track(
                        "spine", key(0, translate(100, 200, 300) + rotateZ(0.5f) +
                                            "<scale x=\"2\" y=\"2\" z=\"2\"/>"))),
                    0.01f);
  ASSERT_TRUE(r->ok);
  AvMotion* m = r->motions[0];
  // Three position channels and one quaternion, all for spine. Hips has no track and the scale
  // element adds no channel.
  EXPECT_EQ(m->channels().size(), 4);
  EXPECT_EQ(m->channels().search("hips", SkChannel::XPos), -1);
  // The channel holds the keyed translation alone; the spine's rest offset is not added to it.
  EXPECT_TRUE(near(r->position(0, 0, "spine"), GmVec(1, 2, 3)));
  EXPECT_TRUE(sameRotation(r->rotation(0, 0, "spine"), GmQuat(GmVec(0, 0, 1), 0.5f)));
}

// Pairs each gap in a file with the return value, the message and the number of motions left
// behind. Not every message means failure: an unknown parent is logged and the read still
// succeeds.
TEST(OgreSkeleton, IncompleteFilesSayWhatIsMissing) {
  struct Row {
    const char* what;
    std::string text;
    bool readSkeleton;
    bool readMotions;
    bool ok;
    std::string message;
    // Motions in the list after the call. An animation without a name or length makes the read
    // fail but still leaves its motion there, so a caller has to free the list after a failure
    // too.
    size_t motions;
  };
  const std::string path = "dir/ninja.skeleton.xml";
  const std::vector<Row> rows = {
      {"skeleton only", "<skeleton>" + kBones + "</skeleton>", true, true, false,
       "<animations> was not found in file " + path + ". No motions will be loaded.", 0},
      {"empty animations", "<skeleton>" + kBones + "<animations/></skeleton>", true, true, true, "", 1},
      {"no name", skeletonFile("", " length=\"1\""), true, true, false,
       "Animation in file " + path + " has no name or length, will not be parsed.", 1},
      {"no length", skeletonFile("", " name=\"walk\""), false, true, false,
       "Animation in file " + path + " has no name or length, will not be parsed.", 1},
      {"no skeleton", "<mesh/>", true, false, false, "<skeleton> was not found in file " + path + ".", 0},
      {"no hierarchy", "<skeleton><bones/></skeleton>", true, false, false,
       "<hierarchy> was not found in file " + path + ".", 0},
      {"no bones", "<skeleton><bonehierarchy/></skeleton>", true, false, false,
       "<bones> was not found in file " + path + ".", 0},
      {"a COLLADA skeleton", "<COLLADA><library_visual_scenes/></COLLADA>", true, true, false,
       "File is a COLLADA file, not an Ogre file. Please use a .dae extension.", 0},
      {"a COLLADA motion", "<COLLADA><library_animations/></COLLADA>", false, true, false,
       "File is a COLLADA file, not an Ogre file. Please use a .dae extension.", 0},
      {"a missing parent",
       "<skeleton><bones><bone id=\"0\" name=\"a\"/><bone id=\"1\" name=\"b\"/></bones>"
       "<bonehierarchy><boneparent bone=\"b\" parent=\"ghost\"/></bonehierarchy></skeleton>",
       true, false, true, "Parent joint ghost to joint b was not found in file " + path + ".", 0},
  };
  for (const Row& row : rows) {
    auto r = readText(row.text, 1.0f, row.readSkeleton, row.readMotions, path);
    EXPECT_EQ(r->ok, row.ok) << row.what;
    // An empty message means that the row makes no claim about the log.
    if (!row.message.empty()) {
      EXPECT_TRUE(loggedText(r->log, row.message)) << row.what;
    }
    EXPECT_EQ(r->motions.size(), row.motions) << row.what;
  }
  // An empty animations element counts as success and gives one motion with no name, frames or
  // channels.
  auto empty = readText("<skeleton>" + kBones + "<animations/></skeleton>");
  EXPECT_EQ(empty->motions[0]->getName(), "");
  EXPECT_EQ(empty->motions[0]->frames(), 0);
  EXPECT_EQ(empty->motions[0]->channels().size(), 0);
}

// Several bones without a parent would each be out of every other's tree.
TEST(OgreSkeleton, ParentlessBonesShareAJointNamedAfterTheFile) {
  // Bones a and b have no parent, c hangs under a, and d and e name each other as parent, so
  // without a shared root the file would give several separate trees.
  auto r = readText(
      "<skeleton><bones><bone id=\"0\" name=\"a\"><position x=\"1\" y=\"0\" z=\"0\"/></bone>"
      "<bone id=\"1\" name=\"b\"><position x=\"0\" y=\"1\" z=\"0\"/></bone>"
      "<bone id=\"2\" name=\"c\"><position x=\"0\" y=\"0\" z=\"1\"/></bone>"
      "<bone id=\"3\" name=\"d\"/><bone id=\"4\" name=\"e\"/></bones>"
      "<bonehierarchy><boneparent bone=\"c\" parent=\"a\"/>"
      "<boneparent bone=\"d\" parent=\"e\"/><boneparent bone=\"e\" parent=\"d\"/></bonehierarchy></skeleton>",
      1.0f, true, false, "models/horse.skeleton.xml");
  ASSERT_TRUE(r->ok);
  SkJoint* root = r->skeleton->root();
  ASSERT_NE(root, nullptr);
  // Only the last extension is dropped from the file name, whereas the skeleton's own name keeps
  // it.
  EXPECT_EQ(root->name(), "horse.skeleton");
  // The added root sits at the origin, so the bones beneath it keep the positions given in the
  // file.
  EXPECT_TRUE(near(root->offset(), GmVec(0, 0, 0)));
  EXPECT_TRUE(loggedText(r->log, "NOTICE"));
  EXPECT_EQ(r->joint("a")->parent(), root);
  EXPECT_EQ(r->joint("b")->parent(), root);
  EXPECT_EQ(r->joint("c")->parent(), r->joint("a"));
  // The loop d <-> e is cut, and what was cut off joins the root too.
  EXPECT_TRUE(loggedText(r->log, "is its own ancestor"));
  // Climbs from each joint to the root. The limit of ten steps exceeds the depth possible with six
  // joints and ends the climb if a loop were still there.
  int reached = 0;
  for (SkJoint* j : r->skeleton->joints()) {
    SkJoint* up = j;
    for (int steps = 0; up && up != root && steps < 10; steps++) up = up->parent();
    reached += up == root;
  }
  // The five bones of the file and the added root, which counts itself because its climb starts at
  // the goal.
  EXPECT_EQ(reached, 6);
  // The pose update reaches every bone.
  EXPECT_TRUE(near(GmVec(r->joint("b")->gmat()[12], r->joint("b")->gmat()[13], r->joint("b")->gmat()[14]),
                   GmVec(0, 1, 0)));
  // Offsets add up along the chain: a at (1, 0, 0) plus c's own (0, 0, 1).
  EXPECT_TRUE(near(GmVec(r->joint("c")->gmat()[12], r->joint("c")->gmat()[13], r->joint("c")->gmat()[14]),
                   GmVec(1, 0, 1)));
}

// Goes through parse() and a file on disk instead of memory. The two animations become separate
// motions in one list, both for the same skeleton.
TEST(OgreSkeleton, FixtureFileWithTwoAnimations) {
  Read r;
  r.ok = ParserOgreSkeleton::parse(*r.skeleton, r.motions, assetFixture("arm.skeleton.xml"), 1.0f, true, true);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.skeleton->getName(), "arm.skeleton.xml");
  ASSERT_EQ(r.motions.size(), 2u);
  EXPECT_EQ(r.motions[0]->getName(), "raise");
  EXPECT_EQ(r.motions[1]->getName(), "lower");
  EXPECT_EQ(r.motions[1]->frames(), 2);
  EXPECT_EQ(r.skeleton->joints().size(), 3u);
}

}  // namespace
