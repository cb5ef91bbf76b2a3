/*
 * Checks how an attribute manager numbers, creates and announces its groups. Groups are found by
 * name, listed in byte order of name, and given a priority equal to their place in that order.
 * Observers of the manager hear of attribute notices but not of groups being added.
 */
#include "gm/av_attribute_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "av_test_counting_observer.h"
#include "gm/av_attribute_group.h"

namespace {

std::vector<std::string> groupNames(AvAttributeManager& manager) {
  std::vector<std::string> names;
  for (AvAttributeGroup* group : manager.getAttributeGroups()) names.push_back(group->getName());
  return names;
}

TEST(AvAttributeManagerTest, GroupPrioritiesFollowNameOrder) {
  AvAttributeManager manager;
  AvTestCountingObserver observer;
  manager.registerObserver(&observer);
  manager.addGroup("b");
  manager.addGroup("a");
  EXPECT_EQ(manager.getGroup("a")->getPriority(), 0);
  EXPECT_EQ(manager.getGroup("b")->getPriority(), 1);

  manager.getGroup("b")->setPriority(40);
  manager.getGroup("B", true);  // upper case sorts first
  EXPECT_EQ(groupNames(manager), (std::vector<std::string>{"B", "a", "b"}));
  EXPECT_EQ(manager.getGroup("B")->getPriority(), 0);
  EXPECT_EQ(manager.getGroup("b")->getPriority(), 2);  // the hand-set 40 is renumbered away
  EXPECT_EQ(observer.notified, 0);
}

TEST(AvAttributeManagerTest, GetGroupCreatesOnlyWhenAsked) {
  AvAttributeManager manager;
  EXPECT_EQ(manager.getGroup("x"), nullptr);
  EXPECT_TRUE(manager.getGroups().empty());
  AvAttributeGroup* created = manager.getGroup("x", true);
  ASSERT_NE(created, nullptr);
  EXPECT_EQ(manager.getGroup("x"), created);
  // Adding a name that exists keeps the stored group, so pointers handed out earlier stay valid
  // and the size stays 1.
  manager.addGroup("x");
  EXPECT_EQ(manager.getGroups().size(), 1u);
  EXPECT_EQ(manager.getGroup("x"), created);
}

TEST(AvAttributeManagerTest, AttributeNotificationsReachTheManagersObservers) {
  AvAttributeManager manager;
  AvTestCountingObserver observer;
  manager.registerObserver(&observer);
  // The observer gets the manager itself as the subject, not the attribute, so null will do for
  // the attribute; four calls give a count of 4.
  manager.notifyCreateAttribute(nullptr);
  manager.notifyRemoveAttribute(nullptr);
  manager.notifyHideAttribute(nullptr);
  manager.notifyPrioritizeAttribute(nullptr);
  EXPECT_EQ(observer.notified, 4);
  EXPECT_EQ(observer.last, &manager);
}

}  // namespace
