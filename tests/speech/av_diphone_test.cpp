/*
 * Checks how a diphone stores viseme keys for a pair of phonemes, and how the scene's manager
 * groups diphones into named sets. Keys go in as time and value and come back as one flat list in
 * time order. The manager lowers the case of phoneme names both when it creates a pair and when it
 * looks one up, while a diphone built directly keeps them as given. Lookups can also write: asking
 * for an unknown viseme or set adds an empty one.
 */
#include "speech/av_diphone.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "speech/av_diphone_manager.h"
#include "speech_test_support.h"

namespace {

using Floats = std::vector<float>;
using Names = std::vector<std::string>;

TEST(AvDiphone, KeysStaySortedByTimeAndEqualTimesGoAfter) {
  struct Row {
    const char* name;
    std::vector<std::pair<float, float>> added;
    Floats keys;
  };
  // Each pair in the flat list is time, then value. Adding 0.5 a second time with value 0.7 puts
  // it behind the first 0.5, so equal times keep the order in which they were added.
  const std::vector<Row> rows = {
      {"later key first", {{0.5f, 1}, {0.2f, 0.3f}}, {0.2f, 0.3f, 0.5f, 1}},
      {"an equal time goes after", {{0.5f, 1}, {0.2f, 0.3f}, {0.5f, 0.7f}},
       {0.2f, 0.3f, 0.5f, 1, 0.5f, 0.7f}},
      {"in between", {{0, 0}, {1, 1}, {0.5f, 0.4f}}, {0, 0, 0.5f, 0.4f, 1, 1}},
      {"before an equal run", {{0.5f, 1}, {0.5f, 2}, {0.4f, 3}}, {0.4f, 3, 0.5f, 1, 0.5f, 2}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    AvDiphone diphone("ih", "_");
    for (const auto& key : row.added) diphone.addKey("BMP", key.first, key.second);
    EXPECT_EQ(diphone.getKeys("BMP"), row.keys);
  }
}

TEST(AvDiphone, VisemesAreListedByNameAndMadeByLookingThemUp) {
  AvDiphone diphone("Ih", "_");
  EXPECT_EQ(diphone.getFromPhonemeName(), "Ih");
  EXPECT_EQ(diphone.getToPhonemeName(), "_");
  diphone.addKey("open", 0, 1);
  diphone.addKey("BMP", 0, 1);
  EXPECT_TRUE(diphone.getKeys("W").empty());
  // W is listed because the getKeys call above created it without keys. Names sort by character
  // code, so capitals come before "open".
  EXPECT_EQ(diphone.getVisemeNames(), (Names{"BMP", "W", "open"}));
  EXPECT_EQ(diphone.getNumVisemes(), 3);
  // The list handed out is the diphone's own.
  diphone.getKeys("W").push_back(0.25f);
  EXPECT_EQ(diphone.getKeys("W"), Floats{0.25f});
  diphone.clean();
  EXPECT_EQ(diphone.getNumVisemes(), 0);
}

using AvDiphoneManagerTest = SpeechSceneTest;

TEST_F(AvDiphoneManagerTest, TheSceneHoldsOneManager) {
  AvDiphoneManager* manager = scene->getDiphoneManager();
  ASSERT_NE(manager, nullptr);
  manager->createDiphone("Ih", "_", "default");
  // A reset gives a new, empty manager; the old one's diphones went with it (ASan sees them).
  scene->reset();
  ASSERT_NE(scene->getDiphoneManager(), nullptr);
  EXPECT_EQ(scene->getDiphoneManager()->getNumDiphoneMap(), 0);
}

TEST_F(AvDiphoneManagerTest, PairsAreFoundInLowerCaseWithinTheirSet) {
  AvDiphoneManager& manager = *scene->getDiphoneManager();
  AvDiphone* first = manager.createDiphone("Ih", "_", "default");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->getFromPhonemeName(), "ih");
  EXPECT_FALSE(logged("already contain"));

  EXPECT_EQ(manager.createDiphone("Ih", "_", "default"), first);
  EXPECT_TRUE(
      logged("Diphone set default already contain diphone pair ih to _, return existing one."));
  EXPECT_EQ(manager.getNumDiphones("default"), 1);

  struct Row {
    const char* from;
    const char* to;
    const char* set;
    AvDiphone* found;
  };
  // The order of the two phonemes matters: "_" to "Ih" is a different pair from "Ih" to "_".
  const std::vector<Row> rows = {
      {"IH", "_", "default", first}, {"ih", "_", "default", first},
      {"_", "Ih", "default", nullptr}, {"Ih", "_", "other", nullptr},
      {"Ih", "_", "DEFAULT", nullptr},  // set names compare exactly
  };
  for (const Row& row : rows)
    EXPECT_EQ(manager.getDiphone(row.from, row.to, row.set), row.found)
        << row.from << " " << row.to << " " << row.set;

  // A diphone built outside the manager keeps its names as given, and upper case never matches.
  auto* upper = new AvDiphone("BMP", "Ah");
  // The list is the manager's own, so the push adds to the set and the diphone is not deleted
  // here. The lookup searches for "bmp" and "ah" and misses the upper-case names, so createDiphone
  // makes another one: ih, the pushed one and bmp give 3.
  manager.getDiphones("default").push_back(upper);
  EXPECT_EQ(manager.getDiphone("BMP", "Ah", "default"), nullptr);
  EXPECT_NE(manager.createDiphone("BMP", "Ah", "default"), upper);
  EXPECT_EQ(manager.getNumDiphones("default"), 3);
}

TEST_F(AvDiphoneManagerTest, LookingUpASetMakesItEmpty) {
  AvDiphoneManager& manager = *scene->getDiphoneManager();
  manager.createDiphone("_", "ih", "b");
  EXPECT_EQ(manager.getDiphoneMapNames(), Names{"b"});
  // Even counting a set or failing to find a pair in it creates that set, so these two calls raise
  // the number of sets from 1 to 3.
  EXPECT_EQ(manager.getNumDiphones("new"), 0);
  EXPECT_EQ(manager.getDiphone("_", "ih", "also new"), nullptr);
  EXPECT_EQ(manager.getDiphoneMapNames(), (Names{"also new", "b", "new"}));
  EXPECT_EQ(manager.getNumDiphoneMap(), 3);
}

TEST_F(AvDiphoneManagerTest, TheCommonPhonemesAreTheFixedTwentyTwo) {
  // The comparison covers the order as well as the names, so moving an entry fails the test too.
  EXPECT_EQ(scene->getDiphoneManager()->getCommonPhonemes(),
            (Names{"_", "Ah", "Aa", "Ao", "Eh", "Er", "Ih", "W",  "Ow", "Aw", "Oy",
                   "Ay", "H", "R",  "L",  "Z",  "Sh", "Th", "F", "D",  "KG", "BMP"}));
}

}  // namespace
