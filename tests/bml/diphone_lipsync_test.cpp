#include "bml/diphone_lipsync.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "diphone_lipsync_test_support.h"
#include "gm/double_attribute.h"
#include "gm/string_attribute.h"
#include "scene/av_character.h"
#include "skeleton/av_skeleton.h"
#include "speech/av_diphone.h"
#include "speech/av_diphone_manager.h"

namespace {

using Floats = std::vector<float>;
using Names = std::vector<std::string>;

void expectKeysNear(const Floats& actual, const Floats& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < actual.size(); ++i) EXPECT_NEAR(actual[i], expected[i], 1e-6) << i;
}

Names idsOf(const std::vector<VisemeData*>& list) {
  Names ids;
  for (const VisemeData* record : list) ids.push_back(record->id);
  return ids;
}

class ProcessDiphonesTest : public DiphoneLipSyncTest {
 protected:
  AvDiphoneManager& diphones() { return *scene->getDiphoneManager(); }
  void addCurve(AvDiphone* diphone, const std::string& viseme, const Floats& keys) {
    for (size_t k = 0; k + 1 < keys.size(); k += 2) diphone->addKey(viseme, keys[k], keys[k + 1]);
  }
};

TEST_F(ProcessDiphonesTest, EachPairStretchesItsDiphoneOverItsSpan) {
  // The set a character without one names: "".
  addCurve(diphones().createDiphone("_", "ih", ""), "A", {0, 0.1f, 0.5f, 0.8f, 1, 0.2f});
  addCurve(diphones().createDiphone("ih", "_", ""), "B", {0, 0.3f, 1, 0.4f});
  std::vector<VisemeData*>& list = phonemes({{"_", 0.0f}, {"Ih", 0.2f}, {"_", 0.5f}});
  processDiphones(&list, 1.5f, nullptr);

  ASSERT_EQ(idsOf(list), (Names{"A", "B"}));
  // The first over 0.5 s (to the next phoneme) from 0, its weights scaled and capped at 1; the
  // last over twice its own gap, 0.6 s, from 0.2.
  expectKeysNear(list[0]->floatCurve, {0, 0.15f, 0.25f, 1.0f, 0.5f, 0.3f});
  expectKeysNear(list[1]->floatCurve, {0.2f, 0.45f, 0.8f, 0.6f});
  for (const VisemeData* curve : list) {
    EXPECT_TRUE(curve->isFloatCurveMode);
    EXPECT_EQ(curve->weight, 1.0f);
    EXPECT_EQ(curve->time, 0.0f);
    EXPECT_EQ(curve->floatsPerKey, 2);
    EXPECT_EQ(curve->numKeys, int(curve->floatCurve.size() / 2));
  }
}

TEST_F(ProcessDiphonesTest, OnlyPairsOfTheSetContribute) {
  addCurve(diphones().createDiphone("_", "ih", ""), "A", {0, 0.5f, 1, 0.5f});
  addCurve(diphones().createDiphone("ih", "f", ""), "F", {0, 1, 1, 0});
  // A viseme with no keys, or a lone time without its weight, is no curve.
  diphones().createDiphone("f", "_", "")->getKeys("empty");
  diphones().getDiphone("f", "_", "")->getKeys("lone").push_back(0.5f);
  struct Row {
    const char* name;
    std::vector<Phoneme> list;
    Names visemes;
  };
  const std::vector<Row> rows = {
      {"every pair found", {{"_", 0}, {"IH", 0.1f}, {"F", 0.2f}}, {"A", "F"}},
      {"a missing pair adds nothing", {{"_", 0}, {"Ih", 0.1f}, {"Ah", 0.2f}, {"F", 0.3f}}, {"A"}},
      {"no pair found", {{"Ah", 0}, {"Aa", 0.1f}}, {}},
      {"found pairs without keys", {{"F", 0}, {"_", 0.1f}}, {}},
      {"one phoneme", {{"_", 0}}, {}},
      {"no phoneme", {}, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<VisemeData*>& list = phonemes(row.list);
    processDiphones(&list, 1.0f, nullptr);
    EXPECT_EQ(idsOf(list), row.visemes);
  }
  processDiphones(nullptr, 1.0f, nullptr);
}

TEST_F(ProcessDiphonesTest, TheCharactersSetAndWindowAreUsed) {
  AvCharacter* bob = scene->createCharacter("bob", "");
  bob->init(new AvSkeleton);
  dynamic_cast<StringAttribute*>(bob->getAttribute("diphoneSetName"))->setValue("bob's");
  auto* window = dynamic_cast<DoubleAttribute*>(bob->getAttribute("diphoneSmoothWindow"));
  // Two peaks around the middle phoneme at 1.0, the dip between them at 1.0.
  AvDiphone* diphone = diphones().createDiphone("_", "ih", "bob's");
  addCurve(diphone, "open", {0.4f, 0, 0.45f, 1, 0.5f, 0.2f, 0.55f, 1, 0.6f, 0});
  addCurve(diphones().createDiphone("_", "ih", ""), "wrong set", {0, 1});

  struct Row {
    double window;
    size_t keys;
  };
  for (const Row& row : {Row{0.4, 4}, Row{0.0, 5}, Row{-1.0, 5}}) {
    SCOPED_TRACE(row.window);
    window->setValue(row.window);
    std::vector<VisemeData*>& list = phonemes({{"_", 0}, {"ih", 1.0f}, {"_", 2.0f}});
    processDiphones(&list, 1.0f, bob);
    ASSERT_EQ(idsOf(list), Names{"open"});
    // Stretched over 2 s from 0: keys at 0.8 .. 1.2.
    EXPECT_EQ(list[0]->floatCurve.size(), 2 * row.keys);
    EXPECT_EQ(list[0]->numKeys, int(row.keys));
  }
}

TEST_F(ProcessDiphonesTest, CurvesOfOneVisemeAreMergedInOrder) {
  addCurve(diphones().createDiphone("_", "ih", ""), "open", {0, 0, 1, 1});
  addCurve(diphones().createDiphone("ih", "_", ""), "open", {0, 0.2f, 1, 0.9f});
  addCurve(diphones().createDiphone("ih", "_", ""), "W", {0, 0.5f});
  // Times count from the first phoneme.
  std::vector<VisemeData*>& list = phonemes({{"_", 10.0f}, {"ih", 10.5f}, {"_", 11.0f}});
  processDiphones(&list, 1.0f, nullptr);
  ASSERT_EQ(idsOf(list), (Names{"open", "W"}));
  // (0,0 1,1) over 1 s from 0 merged with (0,0.2 1,0.9) over 1 s from 0.5.
  expectKeysNear(list[0]->floatCurve, {0, 0, 0.5f, 0.5f, 1, 1, 1.5f, 0.9f});
}

TEST(MergeDiphoneCurves, KeysOfBothTakeTheHigherValue) {
  struct Row {
    const char* name;
    Floats a, b, merged;
  };
  const std::vector<Row> rows = {
      {"the example", {0, 0, 1, 1}, {0.5f, 0.2f, 1.5f, 0.9f}, {0, 0, 0.5f, 0.5f, 1, 1, 1.5f, 0.9f}},
      {"either empty", {}, {0, 1}, {}},
      {"the other empty", {0, 1}, {}, {}},
      {"a lone float is no key", {0}, {0, 1}, {}},
      {"disjoint spans keep their values", {0, 0.1f, 1, 0.2f}, {2, 0.3f, 3, 0.4f},
       {0, 0.1f, 1, 0.2f, 2, 0.3f, 3, 0.4f}},
      {"b's key comes first at equal times", {0, 0.5f, 1, 0.5f}, {0, 0.2f},
       {0, 0.5f, 0, 0.5f, 1, 0.5f}},
      {"a's key raised inside b", {0.5f, 0}, {0, 1, 1, 0}, {0, 1, 0.5f, 0.5f, 1, 0}},
      // Two keys of a at one time: the step has no slope to take a value from.
      {"a step in a", {1, 0, 1, 1}, {1, 0.5f}, {1, 0.5f, 1, 0, 1, 1}},
      {"a step in b", {1, 0.5f}, {1, 0, 1, 1}, {1, 1, 1, 0, 1, 0.5f}},
      // Keys of b at one time land before a's in the reverse of their order.
      {"a run in b", {0, 0, 2, 0}, {1, 0.1f, 1, 0.2f}, {0, 0, 1, 0.2f, 1, 0.1f, 2, 0}},
      {"unsorted a", {1, 1, 0, 0}, {0.5f, 0.2f}, {0.5f, 0.2f, 1, 1, 0, 0}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    expectKeysNear(mergeDiphoneCurves(row.a, row.b), row.merged);
  }
}

// Over random curves: every key of both is kept, each at least its own value, and no NaN
// comes of finite keys; sorted inputs give a sorted result, the same as the merge that takes
// no shortcut.
TEST(MergeDiphoneCurves, RandomCurvesKeepEveryKeyRaised) {
  std::mt19937 random(47);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  std::uniform_int_distribution<int> count(0, 12);
  auto curve = [&](bool sorted) {
    Floats keys;
    const int n = count(random);
    // Coarse times, so that equal times and steps come up.
    Floats times;
    for (int k = 0; k < n; ++k) times.push_back(std::round(unit(random) * 8) / 4);
    if (sorted) std::sort(times.begin(), times.end());
    for (float t : times) keys.insert(keys.end(), {t, unit(random) * 2 - 0.5f});
    return keys;
  };
  for (int round = 0; round < 2000; ++round) {
    const bool sorted = round % 4 != 0;
    const Floats a = curve(sorted), b = curve(sorted);
    const Floats merged = mergeDiphoneCurves(a, b);
    SCOPED_TRACE(round);
    if (a.empty() || b.empty()) {
      EXPECT_TRUE(merged.empty());
      continue;
    }
    ASSERT_EQ(merged.size(), a.size() + b.size());
    std::vector<std::pair<float, float>> left, right;
    for (const Floats* input : {&a, &b})
      for (size_t k = 0; k < input->size(); k += 2) left.push_back({(*input)[k], (*input)[k + 1]});
    for (size_t k = 0; k < merged.size(); k += 2) {
      ASSERT_FALSE(std::isnan(merged[k + 1]));
      right.push_back({merged[k], merged[k + 1]});
    }
    // Matched by time, lowest first: each input key has a merged key at its time at least as
    // high (the raised values keep every key's rank within its own time).
    std::sort(left.begin(), left.end());
    std::sort(right.begin(), right.end());
    for (size_t k = 0; k < left.size(); ++k) {
      EXPECT_EQ(left[k].first, right[k].first);
    }
    for (const Floats* input : {&a, &b})
      for (size_t k = 0; k < input->size(); k += 2) {
        const float t = (*input)[k], v = (*input)[k + 1];
        EXPECT_TRUE(std::any_of(right.begin(), right.end(), [&](const std::pair<float, float>& m) {
          return m.first == t && m.second >= v;
        }));
      }
    if (sorted) {
      for (size_t k = 2; k < merged.size(); k += 2) ASSERT_LE(merged[k - 2], merged[k]);
      EXPECT_EQ(merged, diphone_lipsync_detail::mergeCurvesInInputOrder(a, b));
    }
  }
}

TEST(SmoothDiphoneCurve, DipsBetweenClosePeaksGo) {
  const Floats twoPeaks = {0.8f, 0, 0.9f, 1, 1.0f, 0.2f, 1.1f, 1, 1.2f, 0};
  struct Row {
    const char* name;
    Floats keys;
    Floats times;
    float window;
    Floats smoothed;
  };
  const std::vector<Row> rows = {
      {"the example", twoPeaks, {0, 1, 2}, 0.4f, {0.8f, 0, 0.9f, 1, 1.1f, 1, 1.2f, 0}},
      // The window's end lies past the last key: that phoneme's window does nothing.
      {"window past the last key", twoPeaks, {0, 1, 2}, 1.0f, twoPeaks},
      {"too narrow for both peaks", twoPeaks, {0, 1, 2}, 0.2f, twoPeaks},
      {"fewer than three phonemes", twoPeaks, {0, 1}, 0.4f, twoPeaks},
      {"no inner phoneme near", twoPeaks, {0, 5, 6}, 0.4f, twoPeaks},
      {"three peaks", {0, 0, 1, 1, 2, 0, 3, 1, 4, 0.5f, 5, 1, 6, 0, 9, 0},
       {0, 3, 9}, 8.0f, {0, 0, 1, 1, 3, 1, 5, 1, 6, 0, 9, 0}},
      {"a plateau is no peak", {0, 0, 1, 1, 2, 1, 3, 0, 4, 1, 5, 0, 9, 0}, {0, 2.5f, 9}, 6.0f,
       {0, 0, 1, 1, 2, 1, 3, 0, 4, 1, 5, 0, 9, 0}},
      {"unsorted keys", {1.2f, 0, 0.9f, 1, 1.0f, 0.2f, 1.1f, 1, 0.8f, 0}, {0, 1, 2}, 0.4f,
       {1.2f, 0, 0.9f, 1, 1.0f, 0.2f, 1.1f, 1, 0.8f, 0}},
      {"no keys", {}, {0, 1, 2}, 0.4f, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Floats keys = row.keys;
    smoothDiphoneCurve(keys, row.times, row.window);
    EXPECT_EQ(keys, row.smoothed);
  }
}

}  // namespace
