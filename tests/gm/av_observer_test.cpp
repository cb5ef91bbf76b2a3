/*
 * Checks the two-way link between subjects and observers: a subject lists its observers, an
 * observer records the subjects it depends on, and destroying or unregistering either end must
 * clear the entry on the other. The tests read one side through getObservers and hasObserver and
 * the other through getDependencies and hasDependency, while the counting observer tallies its
 * callbacks. The last tests turn to the sorted pointer set behind the list, growing, shrinking and
 * copying it.
 */
#include "gm/av_observer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "gm/av_object.h"
#include "gm/av_subject.h"
#include "gm/int_attribute.h"
#include "av_test_counting_observer.h"

namespace {

using CountingObserver = AvTestCountingObserver;

TEST(AvObserverTest, RegisteringTwiceRegistersOnce) {
  AvSubject subject;
  CountingObserver observer;
  subject.registerObserver(&observer);
  subject.registerObserver(&observer);
  EXPECT_EQ(observer.added, 1);
  subject.notifyObservers();
  EXPECT_EQ(observer.notified, 1);
  EXPECT_EQ(observer.last, &subject);
  EXPECT_TRUE(observer.hasDependency(&subject));
  EXPECT_TRUE(subject.hasObserver(&observer));
}

TEST(AvObserverTest, UnregisteringAStrangerCallsNothing) {
  AvSubject subject;
  CountingObserver registered;
  CountingObserver stranger;
  subject.registerObserver(&registered);
  subject.unregisterObserver(&stranger);
  EXPECT_EQ(stranger.removed, 0);
  EXPECT_EQ(registered.removed, 0);
  EXPECT_EQ(subject.getObservers().size(), 1u);

  subject.unregisterObserver(&registered);
  EXPECT_EQ(registered.removed, 1);
  EXPECT_FALSE(registered.hasDependency(&subject));
  subject.notifyObservers();
  EXPECT_EQ(registered.notified, 0);
}

TEST(AvObserverTest, DeletingTheSubjectFirstLeavesObserversWithoutIt) {
  CountingObserver first;
  CountingObserver second;
  auto subject = std::make_unique<AvSubject>();
  // Kept because reset() nulls the unique_ptr. After that the address serves only as a lookup key,
  // and the test never dereferences it.
  AvSubject* address = subject.get();
  subject->registerObserver(&first);
  subject->registerObserver(&second);
  subject.reset();
  EXPECT_FALSE(first.hasDependency(address));
  EXPECT_FALSE(second.hasDependency(address));
  EXPECT_TRUE(first.getDependencies().empty());
  EXPECT_EQ(first.removed, 1);
}

TEST(AvObserverTest, DeletingTheObserverFirstLeavesNoSubjectListingIt) {
  // Two subjects are used so that the observer's destruction has to clear more than one
  // dependency.
  AvSubject a;
  AvSubject b;
  auto observer = std::make_unique<CountingObserver>();
  a.registerObserver(observer.get());
  b.registerObserver(observer.get());
  observer.reset();
  EXPECT_TRUE(a.getObservers().empty());
  EXPECT_TRUE(b.getObservers().empty());
  a.notifyObservers();  // would call into freed memory if an entry were left
}

// Objects are both observers and subjects; the two halves must clean up in either order.
TEST(AvObserverTest, ObjectsObservingEachOtherSurviveEitherDeletionOrder) {
  // In each pass both objects hold both roles, so the survivor is checked twice: hasObserver for
  // its subject half and hasDependency for its observer half. The survivor is then destroyed at
  // the end of the pass, with its partner already gone.
  for (bool watcherFirst : {true, false}) {
    SCOPED_TRACE(watcherFirst ? "watcher deleted first" : "watched deleted first");
    auto watched = std::make_unique<AvObject>();
    auto watcher = std::make_unique<AvObject>();
    watched->registerObserver(watcher.get());
    watcher->registerObserver(watched.get());
    if (watcherFirst) {
      AvObject* gone = watcher.get();
      watcher.reset();
      EXPECT_FALSE(watched->hasObserver(gone));
      EXPECT_FALSE(watched->hasDependency(gone));
    } else {
      AvObject* gone = watched.get();
      watched.reset();
      EXPECT_FALSE(watcher->hasObserver(gone));
      EXPECT_FALSE(watcher->hasDependency(gone));
    }
  }
}

// A controller observes an attribute owned by a character: either may go first.
TEST(AvObserverTest, ObserverOfAnotherObjectsAttributeSurvivesEitherDeletionOrder) {
  {
    auto character = std::make_unique<AvObject>();
    CountingObserver controller;
    IntAttribute* attribute = character->createIntAttribute("gaze.speed", 1);
    attribute->registerObserver(&controller);
    // Destroying the character also ends its attribute, so the attribute pointer dangles from here
    // on and the check goes through the controller alone.
    character.reset();
    EXPECT_TRUE(controller.getDependencies().empty());
  }
  {
    AvObject character;
    auto controller = std::make_unique<CountingObserver>();
    // The final true makes the character observe its own attribute, which accounts for the one
    // observer left after the controller is deleted.
    IntAttribute* attribute = character.createIntAttribute("gaze.speed", 1, true);
    attribute->registerObserver(controller.get());
    controller.reset();
    EXPECT_EQ(attribute->getObservers().size(), 1u);  // only the owner is left
    character.setIntAttribute("gaze.speed", 2);
  }
}

TEST(AvObserverTest, ObjectObservingItsOwnAttributeIsDetachedOnRemoval) {
  AvObject object;
  IntAttribute* attribute = object.createIntAttribute("n", 0, true);
  EXPECT_TRUE(object.hasDependency(attribute));
  object.removeAttribute("n");
  EXPECT_TRUE(object.getDependencies().empty());
}

// An observer that deletes another observer from inside notify: the deleted one must not be
// called afterwards, whatever their order in the set.
class DeletingObserver : public AvObserver {
 public:
  void notify(AvSubject*) override {
    ++notified;
    // Destroying the victim removes it from the subject's set while notifyObservers is still
    // running, so that loop must cope with the set shrinking under it. On a later call victim is
    // already null and reset() does nothing.
    victim.reset();
  }
  std::unique_ptr<CountingObserver> victim;
  int notified = 0;
};

TEST(AvObserverTest, ObserverDeletedDuringNotificationIsSkipped) {
  AvSubject subject;
  DeletingObserver killer;
  killer.victim = std::make_unique<CountingObserver>();
  subject.registerObserver(&killer);
  subject.registerObserver(killer.victim.get());
  // The set is ordered by address, so either observer may come first. In both cases the killer is
  // notified once and the set drops from two entries to one.
  subject.notifyObservers();
  EXPECT_EQ(killer.notified, 1);
  EXPECT_EQ(subject.getObservers().size(), 1u);
}

// Subjects hold a couple of observers in place and spill the rest into a list; the order and
// the registration rules stay the same across that boundary, whichever way it is crossed.
TEST(AvObserverTest, ManyObserversStayOrderedThroughRegisteringAndUnregistering) {
  AvSubject subject;
  CountingObserver observers[12];
  for (int round = 0; round < 2; round++) {
    for (CountingObserver& observer : observers) subject.registerObserver(&observer);
    // A duplicate registration while the set is large: the size must stay at 12.
    subject.registerObserver(&observers[5]);
    ASSERT_EQ(subject.getObservers().size(), 12u);
    // std::less gives a total order over pointers, which the built-in < does not promise for
    // unrelated objects.
    EXPECT_TRUE(std::is_sorted(subject.getObservers().begin(), subject.getObservers().end(),
                               std::less<AvObserver*>()));
    for (int i = 0; i < 12; i += 2) subject.unregisterObserver(&observers[i]);
    subject.notifyObservers();
    for (int i = 0; i < 12; i++) {
      // The counters are not reset between rounds: observer 3 shows 1 after the first round and 2
      // after the second, while observer 4 stays at 0 because it is unregistered before each
      // notification.
      EXPECT_EQ(observers[i].notified, (i % 2) * (round + 1)) << i;
      EXPECT_EQ(observers[i].hasDependency(&subject), i % 2 == 1) << i;
    }
    for (int i = 1; i < 12; i += 2) subject.unregisterObserver(&observers[i]);
    EXPECT_TRUE(subject.getObservers().empty());
  }
  subject.registerObserver(&observers[3]);
  subject.registerObserver(&observers[1]);
  const AvPointerSet<AvObserver> copy = subject.getObservers();
  ASSERT_EQ(copy.size(), 2u);
  EXPECT_EQ(copy.count(&observers[1]) + copy.count(&observers[3]), 2u);
  EXPECT_EQ(copy.count(&observers[2]), 0u);
}

// Copies of sets held in place or spilled, onto sets of either kind, hold the source's pointers
// and leave it as it was.
TEST(AvObserverTest, ObserverSetsCopyAcrossTheInPlaceBoundary) {
  CountingObserver observers[9];
  auto setOf = [&](int n) {
    AvPointerSet<AvObserver> set;
    // Inserting from the highest address down, 2, 1, 0 for n = 3, means the sorted order must come
    // from the set and not from the order of insertion.
    for (int i = n - 1; i >= 0; i--) set.insert(&observers[i]);
    return set;
  };
  auto expectHolds = [&](const AvPointerSet<AvObserver>& set, int n) {
    // A failed ASSERT returns from this lambda only, so the calling test carries on.
    ASSERT_EQ(set.size(), size_t(n));
    EXPECT_TRUE(std::is_sorted(set.begin(), set.end(), std::less<AvObserver*>()));
    for (int i = 0; i < 9; i++) EXPECT_EQ(set.count(&observers[i]), i < n ? 1u : 0u) << i;
  };
  for (int from : {0, 1, 2, 3, 9}) {
    for (int onto : {0, 2, 5}) {
      SCOPED_TRACE(testing::Message() << from << " onto " << onto);
      const AvPointerSet<AvObserver> source = setOf(from);
      AvPointerSet<AvObserver> target = setOf(onto);
      target = source;
      expectHolds(target, from);
      expectHolds(source, from);
      target.insert(&observers[8]);
      // The target's new entry must not appear in the source. With from == 9 the source already
      // held index 8, so its count is 1 there.
      EXPECT_EQ(source.count(&observers[8]), from == 9 ? 1u : 0u);
      AvPointerSet<AvObserver>& alias = target;
      // Self-assignment through the alias must keep the contents, including the index 8 just
      // inserted.
      target = alias;
      EXPECT_EQ(target.count(&observers[8]), 1u);
      target.clear();
      EXPECT_TRUE(target.empty());
      target.insert(&observers[4]);
      // After the target is cleared and refilled with index 4 alone, the source must still hold
      // its first entries, 0 to 2 when from is 3, which shows that the two share no storage.
      expectHolds(source, from);
    }
  }
}

}  // namespace
