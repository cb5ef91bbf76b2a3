/*
 * Checks that SequenceManager keeps named sequences in the order they were added, and who deletes
 * each of them. CountedSeq raises a shared counter when destroyed, so the tests can follow
 * ownership through removal, clear, the end of the manager and the retirement list.
 */
#include "commands/sequence_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/gm_cmd_seq.h"

namespace {

// Counts its own destruction.
class CountedSeq : public gmCmdSeq {
 public:
  // The counter belongs to the test and must outlive the sequence.
  explicit CountedSeq(int* deleted) : _deleted(deleted) {}
  ~CountedSeq() override { (*_deleted)++; }

 private:
  int* _deleted;
};

std::vector<std::string> namesOf(const SequenceManager& manager) {
  std::vector<std::string> names;
  std::string name;
  for (int i = 0; manager.getSequence(i, name); i++) names.push_back(name);
  return names;
}

TEST(SequenceManagerTest, KeepsOrderAndRefusesTakenNames) {
  int deleted = 0;
  SequenceManager manager;
  auto* a = new CountedSeq(&deleted);
  auto* b = new CountedSeq(&deleted);
  auto* c = new CountedSeq(&deleted);
  EXPECT_TRUE(manager.addSequence("a", a));
  EXPECT_TRUE(manager.addSequence("b", b));
  EXPECT_TRUE(manager.addSequence("c", c));
  // A refused add leaves the sequence alone: a is not deleted and stays listed under its first
  // name.
  EXPECT_FALSE(manager.addSequence("b", a));
  EXPECT_FALSE(manager.addSequence("d", nullptr));
  EXPECT_EQ(namesOf(manager), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(manager.getSequence("b"), b);
  EXPECT_EQ(manager.getSequence("z"), nullptr);
  std::string name = "unchanged";
  EXPECT_EQ(manager.getSequence(-1, name), nullptr);
  EXPECT_EQ(manager.getSequence(3, name), nullptr);

  // With false, b leaves the list undeleted and the caller owns it again, hence the delete below.
  EXPECT_TRUE(manager.removeSequence("b", false));
  EXPECT_EQ(deleted, 0);
  EXPECT_FALSE(manager.removeSequence("b", true));
  EXPECT_EQ(namesOf(manager), (std::vector<std::string>{"a", "c"}));
  EXPECT_TRUE(manager.removeSequence("a", true));
  EXPECT_EQ(deleted, 1);
  delete b;
  EXPECT_EQ(deleted, 2);

  manager.clear();
  EXPECT_EQ(deleted, 3);
  EXPECT_EQ(manager.getNumSequences(), 0);
  EXPECT_FALSE(manager.hasSequence("c"));
}

TEST(SequenceManagerTest, RetirementListDefersDeletion) {
  int deleted = 0;
  std::vector<gmCmdSeq*> retired;
  {
    SequenceManager manager;
    manager.addSequence("a", new CountedSeq(&deleted));
    manager.addSequence("b", new CountedSeq(&deleted));
    manager.addSequence("c", new CountedSeq(&deleted));
    // From here on, sequences the manager would delete go into this list, and deleting them falls
    // to its owner.
    manager.setRetirementList(&retired);
    manager.removeSequence("a", true);
    manager.clear();
    EXPECT_EQ(deleted, 0);
    EXPECT_EQ(retired.size(), 3u);
    // Without a list, deletion is direct again: d goes with the manager at the end of the scope,
    // making the count 1, and the three retired ones bring it to 4.
    manager.setRetirementList(nullptr);
    manager.addSequence("d", new CountedSeq(&deleted));
  }
  EXPECT_EQ(deleted, 1);
  for (gmCmdSeq* seq : retired) delete seq;
  EXPECT_EQ(deleted, 4);
}

}  // namespace
