/*
 * Runs viseme command lines for a character and checks what each leaves behind: its return code,
 * its log text, the character's settings, and the newest track on the head scheduler. A plain
 * weight is recognised by a channel writer in that track, a trapezoid or curve by a curve writer,
 * and the track's blend curve gives the timing. Commands in one test share bob, so a setting made
 * early, such as the time delay, still shapes the tracks scheduled after it.
 */
#include "commands/av_character_viseme_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "av_face_command_fixture.h"
#include "controllers/av_face_definition.h"
#include "controllers/me_ct_blend.h"
#include "controllers/me_ct_channel_writer.h"
#include "controllers/me_ct_curve_writer.h"
#include "controllers/me_ct_scheduler2.h"
#include "gm/gm_linear_curve.h"

namespace {

using Keys = std::vector<std::pair<double, double>>;

// Walks the curve's linked keys from the head, so the pairs come out in curve order and an empty
// curve gives an empty list.
Keys keysOf(const gmLinearCurve& curve) {
  Keys keys;
  for (const gmLinearCurve::Key* key = curve.get_head(); key; key = key->next)
    keys.emplace_back(key->param, key->value);
  return keys;
}

std::vector<double> timesOf(const gmLinearCurve& curve) {
  std::vector<double> times;
  for (const auto& key : keysOf(curve)) times.push_back(key.first);
  return times;
}

// The size check comes first so that the loop can't index past the shorter list. A fatal failure
// here leaves only this helper, and the calling test goes on.
void expectNear(const std::vector<double>& actual, const std::vector<double>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < actual.size(); ++i) EXPECT_NEAR(actual[i], expected[i], 1e-6) << i;
}

// bob with the standard controllers and a face of two visemes, open and wide.
class VisemeCommandTest : public AvFaceCommandTest {
 protected:
  // The base set-up comes first because run() needs its command manager. A failed assertion here
  // makes gtest skip the test body, so tests may use bob and head without checking them.
  void SetUp() override {
    AvFaceCommandTest::SetUp();
    ASSERT_EQ(run("set face char bob viseme open open"), 0);
    ASSERT_EQ(run("set face char bob viseme wide wide"), 0);
    bob = makeCharacter("bob");
    ASSERT_NE(bob, nullptr);
    head = bob->getHeadScheduler();
    ASSERT_NE(head, nullptr);
  }

  // Takes the last entry as the one scheduled most recently, and gives null when the scheduler is
  // empty.
  MeCtScheduler2::TrackPtr lastTrack() {
    const MeCtScheduler2::TrackVector tracks = head->tracks();
    return tracks.empty() ? nullptr : tracks.back();
  }
  // Null means either that there is no track or that its controller is of another type, so a
  // non-null result also proves which form of the command ran. The caller doesn't own the writer:
  // it belongs to the scheduled track.
  template <class Writer>
  Writer* lastWriter() {
    MeCtScheduler2::TrackPtr track = lastTrack();
    return track ? dynamic_cast<Writer*>(track->animation_ct()) : nullptr;
  }
  // Call this only after a command has scheduled a track, as the last track is used without a null
  // check.
  std::vector<double> lastBlendTimes() { return timesOf(lastTrack()->blending_ct()->get_curve()); }

  AvCharacter* bob = nullptr;
  MeCtScheduler2* head = nullptr;
};

TEST_F(VisemeCommandTest, SettingsWordsIgnoreCaseAndKeepTheAttributesInStep) {
  EXPECT_EQ(run("char bob viseme CurveOn"), 0);
  EXPECT_TRUE(bob->isUseVisemeCurves());
  EXPECT_TRUE(bob->getBoolAttribute("visemecurve"));
  EXPECT_EQ(run("char bob viseme CURVEOFF"), 0);
  EXPECT_FALSE(bob->getBoolAttribute("visemecurve"));

  // 0.25 is exact in both float and double, so the float setting and the double attribute can be
  // compared without rounding trouble.
  EXPECT_EQ(run("char bob viseme TimeDelay 0.25"), 0);
  EXPECT_FLOAT_EQ(bob->getVisemeTimeOffset(), 0.25f);
  EXPECT_DOUBLE_EQ(bob->getDoubleAttribute("visemetimedelay"), 0.25);
  EXPECT_EQ(run("char bob viseme sounddelay 0.5"), 0);
  EXPECT_FLOAT_EQ(bob->getSoundDelay(), 0.5f);
  EXPECT_EQ(run("char bob viseme Magnitude 2"), 0);
  EXPECT_FLOAT_EQ(bob->getVisemeMagnitude(), 2.0f);

  // The lines run in order on one character, so each query reports what the lines before it left:
  // plateau is on until the OFF line. The two bad delays must leave 0.25 and 0.5 in place, which
  // is checked after the table.
  expectCommands({
      {"char bob viseme timedelay soon", -1, "'soon' is not a number"},
      {"char bob viseme sounddelay", -1, "Use: char bob viseme sounddelay <value>"},
      {"char bob viseme plateau", 0, "Character bob viseme plateau setting is on"},
      {"char bob viseme Plateau OFF", 0, "Character bob viseme plateau setting is now off."},
      {"char bob viseme plateau maybe", -1, "use: char bob viseme plateau <on|off>"},
      {"char bob viseme diphone", 0, "Character bob diphone setting is off"},
      {"char bob viseme DIPHONE on", 0, "Character bob diphone setting is now on."},
      {"char bob viseme minvisemetime", 0, "Character bob min viseme time is 0.000000"},
  });
  EXPECT_EQ(run("char bob viseme minvisemetime 0.1"), 0);
  EXPECT_FLOAT_EQ(bob->getVisemeTimeOffset(), 0.25f) << "a bad value changes nothing";
  EXPECT_FLOAT_EQ(bob->getSoundDelay(), 0.5f);
  EXPECT_FALSE(bob->isVisemePlateau());
  EXPECT_TRUE(bob->isUseDiphone());
  EXPECT_TRUE(bob->getBoolAttribute("useDiphone"));
  EXPECT_FLOAT_EQ(bob->getMinVisemeTime(), 0.1f);

  // The setting's word is compared exactly: in any other case it names a viseme, whose weight
  // is the next word and blend time the one after.
  EXPECT_EQ(run("char bob viseme MINVISEMETIME 0.3 0.2"), 0);
  EXPECT_FLOAT_EQ(bob->getMinVisemeTime(), 0.1f);
  auto* writer = lastWriter<MeCtChannelWriter>();
  ASSERT_NE(writer, nullptr);
  // The face defines no viseme of this name, so the word itself is used as the channel name too.
  EXPECT_EQ(writer->getName(), "Viseme \"MINVISEMETIME\", Channel \"MINVISEMETIME\"");
  // No frame has run, so the scene time is 0. The blend starts at 0 + 0.25 and ends 0.2 later, at
  // 0.45.
  EXPECT_FLOAT_EQ(writer->get_data()[0], 0.3f);
  // Visemes are delayed by the time delay set above.
  expectNear(lastBlendTimes(), {0.25, 0.45});
}

TEST_F(VisemeCommandTest, WeightTrapezoidAndCurveFormsStartNow) {
  // Moves the clock off zero, so that a track starting now can be told from one starting at time
  // 0.
  frame(2.0);
  ASSERT_EQ(run("char bob viseme open 0.8 0.2"), 0);
  auto* writer = lastWriter<MeCtChannelWriter>();
  ASSERT_NE(writer, nullptr);
  EXPECT_FLOAT_EQ(writer->get_data()[0], 0.8f);
  expectNear(lastBlendTimes(), {2.0, 2.2});

  // Ramps of 0.1 unless given.
  ASSERT_EQ(run("char bob viseme open trap 1 0.3"), 0);
  auto* trapezoid = lastWriter<MeCtCurveWriter>();
  ASSERT_NE(trapezoid, nullptr);
  // Keys are compared exactly and the duration was read as a float, so the expected time has to be
  // 0.3f and not the double 0.3.
  EXPECT_EQ(keysOf(trapezoid->curve(0)), (Keys{{0.0, 1.0}, {0.3f, 1.0}}));
  // The four times are start, end of ramp-in, start of ramp-out and end. The ramp-out is counted
  // back from the end: 2.3 - 0.1 = 2.2.
  expectNear(lastBlendTimes(), {2.0, 2.1, 2.2, 2.3});
  ASSERT_EQ(run("char bob viseme open TRAP 1 0.3 0.05"), 0);
  // A single ramp value sets only the ramp-in, so the ramp-out keeps its 0.1 and still begins at
  // 2.2.
  expectNear(lastBlendTimes(), {2.0, 2.05, 2.2, 2.3});
  ASSERT_EQ(run("char bob viseme open trap 1 0.3 0.05 0.15"), 0);
  // With a ramp-out of 0.15 it begins at 2.3 - 0.15 = 2.15.
  expectNear(lastBlendTimes(), {2.0, 2.05, 2.15, 2.3});

  ASSERT_EQ(run("char bob viseme open curve 2 0 0 0.5 1"), 0);
  auto* curve = lastWriter<MeCtCurveWriter>();
  ASSERT_NE(curve, nullptr);
  // Key times are local to the track: the scene stands at 2.0, yet the keys stay at 0 and 0.5.
  EXPECT_EQ(keysOf(curve->curve(0)), (Keys{{0.0, 0.0}, {0.5, 1.0}}));
  // Keys of three values take the first two of each.
  ASSERT_EQ(run("char bob viseme open curve 2 0 0 9 0.5 1 9"), 0);
  EXPECT_EQ(keysOf(lastWriter<MeCtCurveWriter>()->curve(0)), (Keys{{0.0, 0.0}, {0.5, 1.0}}));
}

TEST_F(VisemeCommandTest, MalformedFormsFailAndScheduleNothing) {
  // A key count that is absent, zero or negative is reported as missing data, while a positive
  // count with too few values is malformed. An absent trapezoid duration is read as an empty word
  // and refused as a number.
  expectCommands({
      {"char bob viseme open curve 2 0 0 0.5", -1, "Viseme data is malformed"},
      // One value per key would leave the weights to be read past the data.
      {"char bob viseme open curve 2 0 0.5", -1, "Viseme data is malformed"},
      {"char bob viseme open curve 3", -1, "Viseme data is malformed"},
      {"char bob viseme open curve 0", -1, "Viseme data is missing"},
      {"char bob viseme open curve -1 0 0", -1, "Viseme data is missing"},
      {"char bob viseme open curve", -1, "Viseme data is missing"},
      {"char bob viseme open curve two 0 0 1 1", -1, "key count 'two' is not a whole number"},
      {"char bob viseme open curve 1 0 x", -1, "curve value 'x' is not a number"},
      {"char bob viseme open trap 1", -1, "duration '' is not a number"},
      {"char bob viseme open trap 1 0.3 fast", -1, "ramp-in 'fast' is not a number"},
      {"char bob viseme open loud", -1, "weight 'loud' is not a number"},
      {"char bob viseme open 1 slowly", -1, "blend time 'slowly' is not a number"},
      {"char bob viseme", -1, "Use: char bob viseme <viseme name> <weight>"},
  });
  // Checked once after the whole table, so a track left by any of the failing lines would show
  // here.
  EXPECT_EQ(head->tracks().size(), 0u);
}

TEST_F(VisemeCommandTest, ResetRemovesWeightTracksOnlyAndClearRemovesAll) {
  ASSERT_EQ(run("char bob viseme open trap 1 0.3"), 0);
  ASSERT_EQ(run("char bob viseme wide 1"), 0);
  ASSERT_EQ(head->tracks().size(), 2u);
  EXPECT_EQ(linesOf("char bob viseme reset"),
            std::vector<std::string>{"Removed 1 visemes/Action Units\n"});
  ASSERT_EQ(head->tracks().size(), 1u);
  // The survivor is the trapezoid: reset took only the channel writer made by the plain weight.
  EXPECT_NE(dynamic_cast<MeCtCurveWriter*>(head->tracks()[0]->animation_ct()), nullptr);

  // Puts a weight track back beside the trapezoid, so that clear has both kinds to remove.
  ASSERT_EQ(run("char bob viseme wide 1"), 0);
  EXPECT_EQ(run("char bob viseme clear"), 0);
  EXPECT_TRUE(head->tracks().empty());

  // A character without the standard controllers has no head scheduler.
  scene->createCharacter("ann", "");
  EXPECT_EQ(linesOf("char ann viseme reset"), std::vector<std::string>{"No scheduler available\n"});
  EXPECT_EQ(run("char ann viseme clear"), 0);
}

TEST_F(VisemeCommandTest, VisemeWeightListsAndSetsTheFaceWeights) {
  AvFaceDefinition* face = bob->getFaceDefinition();
  ASSERT_NE(face, nullptr);
  EXPECT_EQ(linesOf("char bob visemeweight"),
            (std::vector<std::string>{"open 1.000000\n", "wide 1.000000\n"}));

  // Order matters: the star sets both factors to 0.5, then wide alone goes to 0.25. The failing
  // lines after that must change neither.
  expectCommands({
      {"char bob visemeweight * 0.5", 0, "Set all visemes to weight 0.500000"},
      {"char bob visemeweight wide 0.25", 0, "wide 0.250000"},
      {"char bob visemeweight wide", 0, "wide 0.250000"},
      {"char bob visemeweight shout", -1, "Character bob does not have viseme shout defined."},
      {"char bob visemeweight shout 1", -1, "Character bob does not have viseme shout defined."},
      {"char bob visemeweight wide heavy", -1, "weight 'heavy' is not a number"},
      {"char bob visemeweight a b c", -1,
       "Usage:\nchar bob visemeweight\nchar bob visemeweight <visemename>\nchar bob visemeweight "
       "<visemename> <weight>"},
  });
  EXPECT_FLOAT_EQ(face->getVisemeWeight("open"), 0.5f);
  EXPECT_FLOAT_EQ(face->getVisemeWeight("wide"), 0.25f);

  // The factor scales what the viseme forms write.
  ASSERT_EQ(run("char bob viseme wide 1"), 0);
  // The command asks for 1 and the factor of wide is 0.25, so 1 * 0.25 is written.
  EXPECT_FLOAT_EQ(lastWriter<MeCtChannelWriter>()->get_data()[0], 0.25f);

  scene->createCharacter("ann", "");
  expectCommands({{"char ann visemeweight", -1, "Character ann does not have any visemes defined."}});
}

}  // namespace
