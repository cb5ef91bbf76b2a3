/*
 * Checks which destroyed AvReferable objects reach the static release hook. The fixture swaps in a
 * recorder that appends reported addresses to g_released, and puts the former hook back
 * afterwards. The tests share that list, so SetUp empties it first.
 */
#include "gm/av_referable.h"

#include <gtest/gtest.h>

#include <vector>

#include "gm/av_object.h"

namespace {

std::vector<const AvReferable*> g_released;

void recordRelease(const AvReferable* object) { g_released.push_back(object); }

class Copyable : public AvReferable {};

class AvReferableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_released.clear();
    previous = AvReferable::releaseHook();
    AvReferable::setReleaseHook(&recordRelease);
  }
  void TearDown() override { AvReferable::setReleaseHook(previous); }

  AvReferable::ReleaseHook previous = nullptr;
};

TEST_F(AvReferableTest, OnlyMarkedObjectsAreReportedWhenTheyGo) {
  auto* marked = new AvObject;
  auto* unmarked = new AvObject;
  marked->markReferenced();
  const AvReferable* markedAddress = marked;
  delete unmarked;
  delete marked;
  EXPECT_EQ(g_released, std::vector<const AvReferable*>{markedAddress});
}

TEST_F(AvReferableTest, ACopyIsNotReferencedAndNothingIsReportedWithoutAHook) {
  Copyable original;
  original.markReferenced();
  {
    Copyable copy(original);
    EXPECT_FALSE(copy.isReferenced());
    Copyable assigned;
    assigned = original;
    EXPECT_FALSE(assigned.isReferenced());
  }
  EXPECT_TRUE(g_released.empty());
  AvReferable::setReleaseHook(nullptr);
  {
    AvObject gone;
    gone.markReferenced();
  }
  EXPECT_TRUE(g_released.empty());
  // original is still marked and dies after this line, so its release lands in g_released; SetUp
  // clears that entry before another test looks.
  AvReferable::setReleaseHook(&recordRelease);
}

}  // namespace
