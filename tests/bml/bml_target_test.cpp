// Targets of behaviours: a character, a pawn, or one of their joints, named in an attribute.
#include <gtest/gtest.h>

#include "bml/bml_target.h"
#include "bml_test_fixture.h"
#include "scene/av_pawn.h"
#include "skeleton/av_skeleton.h"
#include "skeleton/sk_joint.h"

namespace {

// Each test hands attribute text to the parser and compares the returned SkJoint pointer with the
// one a skeleton search finds, so a joint of the same name on another skeleton would not pass.
class BmlTargetTest : public BmlTest {
 protected:
  void SetUp() override {
    BmlTest::SetUp();
    // The second name holds a colon itself, so the tests can tell a whole pawn name from a pawn
    // and joint pair.
    for (const char* name : {"cup", "door:frame"}) {
      AvPawn* pawn = scene->createPawn(name);
      ASSERT_NE(pawn, nullptr);
      // A pawn without this joint would have nothing to resolve to, so the offset is made where
      // the search finds none.
      if (!pawn->getSkeleton()->search_joint("world_offset")) pawn->init_skeleton_offset();
    }
  }
  SkJoint* target(const std::string& value) {
    return BML::parse_target(BML::toXmlString("gaze").c_str(), BML::toXmlString(value).c_str());
  }
  SkJoint* jointOf(const std::string& pawn, const std::string& joint) {
    return scene->getPawn(pawn)->getSkeleton()->search_joint(joint);
  }
};

TEST_F(BmlTargetTest, NamesResolveToJoints) {
  struct Case {
    std::string value;
    std::string pawn, joint;  // empty pawn: no joint
    std::string says;
  };
  const std::vector<Case> cases = {
      // anna's test rig has no eyeballs: a character then gives its root.
      {"anna", "anna", "world_offset", ""},
      {"cup", "cup", "world_offset", ""},
      {"anna:l_wrist", "anna", "l_wrist", ""},
      {"cup:world_offset", "cup", "world_offset", ""},
      {"  cup\t", "cup", "world_offset", ""},
      // A character lacking the joint still gives its root; a pawn does not.
      {"anna:tail", "anna", "world_offset", ""},
      {"cup:handle", "", "",
       "WARNING: BML::parse_target(): Gaze: Target \"cup\" does not have joint \"handle\". "
       "Behavior ignored."},
      // The colon belongs to the pawn's own name when the part before it names nothing.
      {"door:frame", "door:frame", "world_offset", ""},
      {"ghost", "", "",
       "WARNING: BML::parse_target(): Gaze: Unknown target \"ghost\". (TODO: Query DVX.) "
       "Behavior ignored."},
      {"ghost:head", "", "",
       "WARNING: BML::parse_target(): Gaze: Unknown object id \"ghost\". (TODO: Query DVX.) "
       "Behavior ignored."},
      {"1 2 3", "", "",
       "WARNING: BML::parse_target(): Unimplented <gaze target=\"x, y, z\" ... />.  Behavior "
       "ignored."},
      {"cup anna", "", "",
       "WARNING: BML::parse_target(): Invalid token count in <gaze target=\"x, y, z\" ... />.  "
       "Behavior ignored."},
      {"", "", "", "WARNING: BML::parse_target(): Invalid token count in <gaze"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // Without clearing, a warning from the previous case would satisfy or break the checks of this
    // one.
    log->lines.clear();
    SkJoint* joint = target(c.value);
    if (c.pawn.empty()) {
      EXPECT_EQ(joint, nullptr);
      EXPECT_TRUE(logged(c.says));
    } else {
      // The expected joint must exist first, or two null pointers would compare equal and the case
      // would pass.
      ASSERT_NE(jointOf(c.pawn, c.joint), nullptr);
      EXPECT_EQ(joint, jointOf(c.pawn, c.joint));
      EXPECT_TRUE(log->lines.empty());
    }
  }
}

TEST_F(BmlTargetTest, ACharacterWithEyesIsLookedAtInTheLeftEye) {
  AvSkeleton* skeleton = anna->getSkeleton();
  SkJoint* head = skeleton->search_joint("skullbase");
  ASSERT_NE(head, nullptr);
  SkJoint* eye = skeleton->add_joint(SkJoint::TypeQuat, head->index());
  eye->name("eyeball_left");
  // This skeleton was already searched for skullbase, so the search is reset once the new joint
  // has its name and before the parser looks for it.
  skeleton->resetSearchJoint();
  // The same text gave world_offset in the table above; adding the eye joint is what changes the
  // result.
  EXPECT_EQ(target("anna"), eye);
}

TEST_F(BmlTargetTest, APawnAttributeNamesItsFirstWordSilently) {
  const auto pawn = [](const std::string& value) {
    return BML::parse_target_pawn(BML::toXmlString(value).c_str());
  };
  EXPECT_EQ(pawn("cup"), scene->getPawn("cup"));
  // The leading blank is skipped and the second word ignored, while parse_target refuses the two
  // words "cup anna".
  EXPECT_EQ(pawn(" anna cup"), scene->getPawn("anna"));
  // The log is cleared so the last check proves that an unknown name and an empty value both give
  // null without a warning.
  log->lines.clear();
  EXPECT_EQ(pawn("ghost"), nullptr);
  EXPECT_EQ(pawn(""), nullptr);
  EXPECT_TRUE(log->lines.empty());
}

}  // namespace
