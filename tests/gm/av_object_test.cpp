/*
 * Exercises an object that owns named attributes: adding, replacing, removing, typed access by
 * name, and attributes that are made late. The object deletes what it stores and keeps its list
 * sorted by name, while its manager tells observers when an attribute comes or goes. Late making
 * takes two forms: a maker function run when something first needs the attributes, and copies that
 * wait until their names or the whole list are looked at. Those tests compare a deferred object
 * with an eager one; run and copy counts must be read before the comparison, which itself triggers
 * the making.
 */
#include "gm/av_object.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "av_test_counting_observer.h"
#include "av_test_log_capture.h"
#include "gm/action_attribute.h"
#include "gm/av_attribute_group.h"
#include "gm/av_attribute_info.h"
#include "gm/av_attribute_manager.h"
#include "gm/bool_attribute.h"
#include "gm/double_attribute.h"
#include "gm/gm_mat.h"
#include "gm/gm_vec.h"
#include "gm/int_attribute.h"
#include "gm/matrix_attribute.h"
#include "gm/string_attribute.h"
#include "gm/vec3_attribute.h"

namespace {

// Records every subject it is notified with, so tests can see what the owner reacted to.
class RecordingObject : public AvObject {
 public:
  // Takes the place of AvObject's own reaction and doesn't call it, so a notice is recorded and
  // nothing else happens.
  void notify(AvSubject* subject) override { notified.push_back(subject); }
  std::vector<AvSubject*> notified;
};

// Reports its own deletion through a flag, which must outlive the attribute because the destructor
// writes to it.
class TrackedAttribute : public IntAttribute {
 public:
  TrackedAttribute(const std::string& name, bool* deleted) : IntAttribute(name, 0, 0, 9),
                                                             _deleted(deleted) {}
  ~TrackedAttribute() override { *_deleted = true; }

 private:
  bool* _deleted;
};

TEST(AvObjectTest, AddingASameNamedAttributeDeletesTheOldOneAndNotifiesTwice) {
  AvObject object;
  AvTestCountingObserver managerWatcher;
  object.getAttributeManager()->registerObserver(&managerWatcher);
  bool firstDeleted = false;
  object.addAttribute(new TrackedAttribute("speed", &firstDeleted));
  EXPECT_EQ(managerWatcher.notified, 1);

  // The object takes over the raw pointer. Replacing "speed" counts as one removal and one
  // creation, so the count goes from 1 to 3, and the first attribute is gone from then on.
  auto* second = new IntAttribute("speed", 3, 0, 9);
  object.addAttribute(second);
  EXPECT_TRUE(firstDeleted);
  EXPECT_EQ(managerWatcher.notified, 3);
  EXPECT_EQ(object.getNumAttributes(), 1);
  EXPECT_EQ(object.getAttribute("speed"), second);
  EXPECT_EQ(second->getObject(), &object);
}

TEST(AvObjectTest, AddingTheStoredAttributeAgainKeepsIt) {
  AvObject object;
  auto* attribute = new IntAttribute("n", 1, 0, 9);
  object.addAttribute(attribute);
  // Adding the pointer already stored must not count as a replacement, which would delete the
  // attribute and leave the list with a dangling pointer to it.
  object.addAttribute(attribute);
  EXPECT_EQ(object.getAttribute("n"), attribute);
  EXPECT_EQ(object.getIntAttribute("n"), 1);
}

TEST(AvObjectTest, AddingWithAGroupCreatesTheGroup) {
  AvObject object;
  auto* attribute = new BoolAttribute("visible", true);
  object.addAttribute(attribute, "Display");
  AvAttributeGroup* group = object.getAttributeManager()->getGroup("Display");
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(attribute->getAttributeInfo()->getGroup(), group);
}

TEST(AvObjectTest, NamesAreCaseSensitiveAndListedInByteOrder) {
  AvObject object;
  object.createDoubleAttribute("scale", 1.0);
  object.createDoubleAttribute("Scale", 2.0);
  object.createDoubleAttribute("alpha", 3.0);
  // Upper-case letters have lower byte values, so "Scale" comes before "alpha". Don't rely on this
  // list being in dictionary order.
  EXPECT_EQ(object.getAttributeNames(), (std::vector<std::string>{"Scale", "alpha", "scale"}));
  EXPECT_EQ(object.getDoubleAttribute("Scale"), 2.0);
  EXPECT_EQ(object.getDoubleAttribute("scale"), 1.0);
  EXPECT_FALSE(object.hasAttribute("SCALE"));
  EXPECT_EQ(object.getAttribute("SCALE"), nullptr);
}

TEST(AvObjectTest, RemoveAndClearAttributes) {
  AvObject object;
  AvTestCountingObserver managerWatcher;
  object.createBoolAttribute("a", true);
  object.createBoolAttribute("b", true);
  object.createBoolAttribute("c", true);
  // The watcher joins after the three creations, so its count starts at 0. Removing b makes it 1,
  // and clearing the remaining a and c adds one notice each, giving 3; a removal that finds
  // nothing sends none.
  object.getAttributeManager()->registerObserver(&managerWatcher);

  EXPECT_FALSE(object.removeAttribute("missing"));
  EXPECT_EQ(managerWatcher.notified, 0);
  EXPECT_TRUE(object.removeAttribute("b"));
  EXPECT_EQ(managerWatcher.notified, 1);
  EXPECT_FALSE(object.hasAttribute("b"));

  object.clearAttributes();
  EXPECT_EQ(object.getNumAttributes(), 0);
  EXPECT_EQ(managerWatcher.notified, 3);
}

TEST(AvObjectTest, CreateStoresValueDefaultAndMetadata) {
  AvObject object;
  // The smallest int is written as a subtraction since 2147483648 doesn't fit an int. It lies one
  // below the default range.
  IntAttribute* attribute =
      object.createIntAttribute("count", -2147483647 - 1, false, "Limits", 5, true, true, true,
                                "how many");
  EXPECT_EQ(attribute->getValue(), -2147483647);         // clamped to the default range
  EXPECT_EQ(attribute->getDefaultValue(), -2147483647 - 1);  // the default is not
  const AvAttributeInfo* info = attribute->getAttributeInfo();
  EXPECT_EQ(info->getPriority(), 5);
  EXPECT_TRUE(info->getReadOnly());
  EXPECT_TRUE(info->getLocked());
  EXPECT_TRUE(info->getHidden());
  EXPECT_EQ(info->getDescription(), "how many");
  ASSERT_NE(info->getGroup(), nullptr);
  EXPECT_EQ(info->getGroup()->getName(), "Limits");
  EXPECT_EQ(attribute->getObject(), &object);

  Vec3Attribute* vec = object.createVec3Attribute("offset", 1, 2, 3);
  EXPECT_EQ(vec->getValue(), GmVec(1, 2, 3));
  // Creation uses the given value as the default as well, for vectors and matrices alike.
  EXPECT_EQ(vec->getDefaultValue(), GmVec(1, 2, 3));

  GmMat m;
  m.setData(3, 0, 7);
  MatrixAttribute* matrix = object.createMatrixAttribute("pose", m);
  EXPECT_EQ(matrix->getDefaultValue(), m);
}

TEST(AvObjectTest, EmptyGroupNameCreatesAGroupWithAnEmptyName) {
  AvObject object;
  object.createIntAttribute("n", 1);
  // Leaving out the group argument isn't the same as having no group: the attribute joins a group
  // whose name is empty.
  AvAttributeGroup* group = object.getAttributeManager()->getGroup("");
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(object.getAttribute("n")->getAttributeInfo()->getGroup(), group);
}

// A saved scene replays the creation of attributes that exist already (a character's controller
// settings, which the controllers observe): the attribute stays, with its observers and range.
TEST(AvObjectTest, RecreatingAnAttributeOfTheSameTypeUpdatesItInPlace) {
  RecordingObject object;
  AvTestCountingObserver managerWatcher;
  object.getAttributeManager()->registerObserver(&managerWatcher);
  DoubleAttribute* first = object.createDoubleAttribute("rate", 1.0, false, "first group");
  // The range is set on the first attribute so that the second creation, with 25, shows whether it
  // was kept.
  first->setMin(0.0);
  first->setMax(10.0);
  AvTestCountingObserver controller;
  first->registerObserver(&controller);
  EXPECT_EQ(managerWatcher.notified, 1);

  DoubleAttribute* second =
      object.createDoubleAttribute("rate", 25.0, true, "second group", 7, true, false, true,
                                   "breaths per minute");
  EXPECT_EQ(second, first);
  EXPECT_EQ(object.getNumAttributes(), 1);
  EXPECT_EQ(managerWatcher.notified, 1);  // nothing was removed or created
  EXPECT_TRUE(first->hasObserver(&controller));
  EXPECT_GT(controller.notified, 0);
  EXPECT_EQ(first->getValue(), 10.0);  // clamped into the range it kept
  EXPECT_EQ(first->getDefaultValue(), 25.0);
  const AvAttributeInfo* info = first->getAttributeInfo();
  EXPECT_EQ(info->getGroup()->getName(), "second group");
  EXPECT_EQ(info->getPriority(), 7);
  EXPECT_TRUE(info->getReadOnly());
  EXPECT_TRUE(info->getHidden());
  EXPECT_EQ(info->getDescription(), "breaths per minute");
  // Notices from the second creation are dropped here, so the next check counts the setter alone.
  object.notified.clear();
  object.setDoubleAttribute("rate", 3.0);  // notifySelf on the second call took effect
  EXPECT_EQ(object.notified.size(), 1u);

  ActionAttribute* action = object.createActionAttribute("go");
  action->registerObserver(&controller);
  EXPECT_EQ(object.createActionAttribute("go", false, "", 2), action);
  EXPECT_TRUE(action->hasObserver(&controller));
}

TEST(AvObjectTest, RecreatingAnAttributeOfAnotherTypeReplacesIt) {
  AvObject object;
  AvTestCountingObserver managerWatcher;
  object.getAttributeManager()->registerObserver(&managerWatcher);
  object.createBoolAttribute("flag", false, false, "first group");
  EXPECT_EQ(managerWatcher.notified, 1);  // the group's creation notified nobody
  // A bool attribute can't be updated into an int one, so it is removed and a new one added: two
  // more notices, from 1 to 3. Pointers to the old attribute are dead after this call.
  IntAttribute* second = object.createIntAttribute("flag", 3, false, "second group");
  EXPECT_EQ(managerWatcher.notified, 3);
  EXPECT_EQ(object.getNumAttributes(), 1);
  EXPECT_EQ(object.getAttribute("flag"), second);
  EXPECT_EQ(object.getIntAttribute("flag"), 3);
}

TEST(AvObjectTest, NotifySelfMakesTheOwnerReactToChanges) {
  RecordingObject object;
  IntAttribute* watched = object.createIntAttribute("watched", 0, true);
  object.createIntAttribute("ignored", 0, false);
  EXPECT_TRUE(object.notified.empty());  // creation notifies nobody

  object.setIntAttribute("watched", 4);
  object.setIntAttribute("ignored", 4);
  ASSERT_EQ(object.notified.size(), 1u);
  EXPECT_EQ(object.notified[0], watched);

  // A change of an info flag reaches the attribute's observers too, so the owner hears of it as it
  // does of a new value.
  watched->getAttributeInfo()->setHidden(true);
  EXPECT_EQ(object.notified.size(), 2u);
}

TEST(AvObjectTest, SettersClampToTheAttributeRange) {
  AvObject object;
  object.createIntAttribute("level", 5)->setMax(10);
  static_cast<IntAttribute*>(object.getAttribute("level"))->setMin(1);
  DoubleAttribute* ratio = object.createDoubleAttribute("ratio", 0.5);
  ratio->setMin(0.0);
  ratio->setMax(1.0);

  object.setIntAttribute("level", 11);
  EXPECT_EQ(object.getIntAttribute("level"), 10);
  object.setIntAttribute("level", -3);
  EXPECT_EQ(object.getIntAttribute("level"), 1);
  object.setDoubleAttribute("ratio", 1.5);
  EXPECT_EQ(object.getDoubleAttribute("ratio"), 1.0);
  object.setDoubleAttribute("ratio", -0.25);
  EXPECT_EQ(object.getDoubleAttribute("ratio"), 0.0);
}

TEST(AvObjectTest, SettersOfMatchingAttributesStoreTheValue) {
  AvObject object;
  object.createBoolAttribute("b", false);
  object.createStringAttribute("s", "x");
  object.createVec3Attribute("v", 0, 0, 0);
  object.createMatrixAttribute("m", GmMat());
  RecordingObject watcher;
  // An action has no value to read back, so the test looks at the notice its observer gets.
  object.createActionAttribute("go")->registerObserver(&watcher);

  GmMat m;
  m.setData(0, 1, 2);
  object.setBoolAttribute("b", true);
  object.setStringAttribute("s", "y");
  object.setVec3Attribute("v", 1, 2, 3);
  object.setMatrixAttribute("m", m);
  object.setActionAttribute("go");
  EXPECT_TRUE(object.getBoolAttribute("b"));
  EXPECT_EQ(object.getStringAttribute("s"), "y");
  EXPECT_EQ(object.getVec3Attribute("v"), GmVec(1, 2, 3));
  EXPECT_EQ(object.getMatrixAttribute("m"), m);
  EXPECT_EQ(watcher.notified.size(), 1u);
}

// Every setter refuses a missing name, or a name of another type, with its own warning.
TEST(AvObjectTest, SettingAMissingOrMistypedAttributeWarnsAndChangesNothing) {
  AvObject object;
  object.createIntAttribute("n", 7);
  object.createDoubleAttribute("d", 0.5);
  struct Case {
    std::function<void()> set;
    std::string expected;
  };
  // The attributes n and d exist but with other types. A wrong type gives the same message as a
  // missing name, so the text can't tell the two apart.
  const std::vector<Case> cases = {
      {[&] { object.setBoolAttribute("n", false); }, "Warning, Bool Attribute n does not exist.\n"},
      {[&] { object.setIntAttribute("d", 1); }, "Warning, Int Attribute d does not exist.\n"},
      {[&] { object.setDoubleAttribute("n", 2.0); },
       "Warning, Double Attribute n does not exist.\n"},
      {[&] { object.setStringAttribute("x", "v"); },
       "Warning, String Attribute x does not exist.\n"},
      {[&] { object.setVec3Attribute("x", 1, 2, 3); },
       "Warning, Vec3 Attribute x does not exist.\n"},
      {[&] { object.setMatrixAttribute("x", GmMat()); },
       "Warning, Matrix Attribute x does not exist.\n"},
      {[&] { object.setActionAttribute("n"); }, "Warning, Action Attribute n does not exist.\n"},
  };
  for (const Case& c : cases) {
    // With a fresh capture for each case, the expected single line also rules out a second
    // warning.
    AvTestLogCapture log;
    c.set();
    EXPECT_EQ(log.lines, std::vector<std::string>{c.expected});
  }
  EXPECT_EQ(object.getIntAttribute("n"), 7);
  EXPECT_EQ(object.getDoubleAttribute("d"), 0.5);
  EXPECT_EQ(object.getNumAttributes(), 2);
}

TEST(AvObjectTest, GettersOfMissingAttributesReturnTheSharedConstants) {
  AvObject object;
  object.createIntAttribute("n", 7);
  // The fallback depends on the type: true for bool, 0 for numbers, an empty text, a default
  // vector, the identity matrix. Asking for the int n as a double gives 0 and not 7, so no
  // conversion takes place. A caller that must tell absence from a real value has to ask
  // hasAttribute.
  EXPECT_TRUE(object.getBoolAttribute("missing"));  // true, not false
  EXPECT_TRUE(object.getBoolAttribute("n"));
  EXPECT_EQ(object.getIntAttribute("missing"), 0);
  EXPECT_EQ(object.getDoubleAttribute("n"), 0.0);
  EXPECT_EQ(object.getStringAttribute("missing"), "");
  EXPECT_EQ(object.getVec3Attribute("missing"), GmVec());
  EXPECT_EQ(object.getMatrixAttribute("missing"), GmMat::id);
}

TEST(AvObjectTest, DestroyingAnObjectDeletesItsAttributes) {
  bool deleted = false;
  {
    // The inner scope ends the object's life before the flag is read, while the flag itself lives
    // on.
    AvObject object;
    object.addAttribute(new TrackedAttribute("t", &deleted));
  }
  EXPECT_TRUE(deleted);
}

}  // namespace

// Makes the same two attributes either in its constructor or at the first look at its attributes.
class StandardAttributesObject : public RecordingObject {
 public:
  // Takes the eager or the deferred route to the same maker. The counter's initializer has run by
  // the time the body does, so an eager object stands at one run when its constructor ends.
  explicit StandardAttributesObject(bool deferred) {
    if (deferred) {
      deferAttributes(&makeStandard);
    } else {
      makeStandard(*this);
    }
  }
  // The cast relies on the object being a StandardAttributesObject; with any other kind the
  // increment would be undefined behaviour. One attribute notifies its owner and the other
  // doesn't, so tests can see whether that registration comes out right when the maker runs late.
  static void makeStandard(AvObject& object) {
    ++static_cast<StandardAttributesObject&>(object).makerRuns;
    ++allMakerRuns;
    object.createBoolAttribute("on", true, true, "Basic", 220);
    object.createIntAttribute("level", 4, false, "Tuning", 7);
  }
  int makerRuns = 0;
  // Counts over all objects, since an object's own counter can't be read after it has been
  // deleted.
  static int allMakerRuns;
};
int StandardAttributesObject::allMakerRuns = 0;

TEST(AvObjectTest, DeferredAttributesAreMadeOnceByWhicheverOperationLooksFirst) {
  struct Row {
    const char* operation;
    std::function<void(AvObject&)> look;
  };
  // Each row is the first operation on an untouched object. Look-ups of unknown names run the
  // maker too, as this class doesn't say which names it makes. The set of "level" must find the
  // attribute already made.
  const std::vector<Row> rows = {
      {"getAttribute", [](AvObject& o) { o.getAttribute("unknown"); }},
      {"hasAttribute", [](AvObject& o) { o.hasAttribute("unknown"); }},
      {"getNumAttributes", [](AvObject& o) { o.getNumAttributes(); }},
      {"getAttributeNames", [](AvObject& o) { o.getAttributeNames(); }},
      {"getAttributeList", [](AvObject& o) { o.getAttributeList(); }},
      {"const getAttributeList",
       [](AvObject& o) { static_cast<const AvObject&>(o).getAttributeList(); }},
      {"attributeGeneration", [](AvObject& o) { o.attributeGeneration(); }},
      {"getAttributeManager", [](AvObject& o) { o.getAttributeManager(); }},
      {"addAttribute", [](AvObject& o) { o.addAttribute(new IntAttribute("extra", 1, 0, 9)); }},
      {"addAttribute to a group",
       [](AvObject& o) { o.addAttribute(new IntAttribute("extra", 1, 0, 9), "Basic"); }},
      {"removeAttribute", [](AvObject& o) { o.removeAttribute("unknown"); }},
      {"createIntAttribute", [](AvObject& o) { o.createIntAttribute("extra", 1); }},
      {"createActionAttribute", [](AvObject& o) { o.createActionAttribute("extra"); }},
      {"setIntAttribute", [](AvObject& o) { o.setIntAttribute("level", 2); }},
      {"getIntAttribute", [](AvObject& o) { o.getIntAttribute("level"); }},
      {"getBoolAttribute", [](AvObject& o) { o.getBoolAttribute("on"); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.operation);
    AvTestLogCapture log;  // the setter's warning, should the attribute be missing
    // Construction by itself must leave the maker alone. The operation then runs it exactly once,
    // and the look-ups below must not run it again.
    StandardAttributesObject object(true);
    EXPECT_EQ(object.makerRuns, 0);
    row.look(object);
    EXPECT_EQ(object.makerRuns, 1);
    auto* on = dynamic_cast<BoolAttribute*>(object.getAttribute("on"));
    ASSERT_NE(on, nullptr);
    EXPECT_TRUE(on->getValue());
    EXPECT_TRUE(on->hasObserver(&object));
    EXPECT_EQ(on->getAttributeInfo()->getGroup(), object.getAttributeManager()->getGroup("Basic"));
    EXPECT_EQ(object.makerRuns, 1);
    for (const std::string& line : log.lines) EXPECT_EQ(line.find("does not exist"), std::string::npos);
  }
}

TEST(AvObjectTest, DeferredAttributesLookAsThoseMadeByTheConstructor) {
  StandardAttributesObject eager(false);
  StandardAttributesObject deferred(true);
  // Reading the generation runs the deferred maker, so everything below compares two finished
  // objects.
  EXPECT_EQ(deferred.attributeGeneration(), eager.attributeGeneration());
  EXPECT_EQ(deferred.getAttributeNames(), eager.getAttributeNames());
  std::vector<AvAttributeGroup*>& eagerGroups = eager.getAttributeManager()->getAttributeGroups();
  std::vector<AvAttributeGroup*>& groups = deferred.getAttributeManager()->getAttributeGroups();
  ASSERT_EQ(groups.size(), eagerGroups.size());
  for (size_t i = 0; i < groups.size(); i++) {
    EXPECT_EQ(groups[i]->getName(), eagerGroups[i]->getName());
    EXPECT_EQ(groups[i]->getPriority(), eagerGroups[i]->getPriority());
  }
  for (const std::string& name : eager.getAttributeNames()) {
    SCOPED_TRACE(name);
    AvAttributeInfo* expected = eager.getAttribute(name)->getAttributeInfo();
    AvAttributeInfo* info = deferred.getAttribute(name)->getAttributeInfo();
    EXPECT_EQ(info->getPriority(), expected->getPriority());
    EXPECT_EQ(info->getGroup()->getName(), expected->getGroup()->getName());
    EXPECT_EQ(deferred.getAttribute(name)->hasObserver(&deferred),
              eager.getAttribute(name)->hasObserver(&eager));
  }

  // Whoever watches the manager hears of later changes only, as with attributes made at once.
  AvTestCountingObserver managerWatcher;
  StandardAttributesObject watched(true);
  // Asking for the manager runs the maker before the watcher is registered, so "on" and "level"
  // aren't announced to it. Adding "extra" is the one notice.
  watched.getAttributeManager()->registerObserver(&managerWatcher);
  watched.createIntAttribute("extra", 1);
  EXPECT_EQ(managerWatcher.notified, 1);
  EXPECT_TRUE(watched.notified.empty());
  watched.setBoolAttribute("on", false);
  EXPECT_EQ(watched.notified.size(), 1u);
}

TEST(AvObjectTest, AnObjectNobodyLookedAtIsDestroyedWithoutMakingItsAttributes) {
  // The counter is compared with an earlier reading, not with 0, since other tests raise it too.
  const int runs = StandardAttributesObject::allMakerRuns;
  delete new StandardAttributesObject(true);
  EXPECT_EQ(StandardAttributesObject::allMakerRuns, runs);
}

// Declares the names its maker makes, so that a look-up of any other name can answer at once.
class NamedStandardAttributesObject : public StandardAttributesObject {
 public:
  NamedStandardAttributesObject() : StandardAttributesObject(true) {}

 protected:
  // A false answer is a promise: the look-up reports the name as absent without running the maker.
  // A name the maker does make must give true here, or it would seem missing until something else
  // ran the maker.
  bool deferredAttributesMayInclude(const std::string& name) const override {
    return name == "on" || name == "level";
  }
};

TEST(AvObjectTest, ALookUpOfANameTheMakerDoesNotMakeAnswersWithoutRunningIt) {
  struct Row {
    const char* operation;
    std::function<bool(AvObject&)> look;  // true when it found an attribute
    bool found;
    int makerRuns;
  };
  // getAttribute and hasAttribute are answered from the declared names, but a typed getter that
  // finds nothing still runs the maker and then returns its fallback 0. The count needs the whole
  // list and runs it as well.
  const std::vector<Row> rows = {
      {"getAttribute of another name",
       [](AvObject& o) { return o.getAttribute("unknown") != nullptr; }, false, 0},
      {"hasAttribute of another name", [](AvObject& o) { return o.hasAttribute("unknown"); }, false,
       0},
      {"getAttribute of a made name", [](AvObject& o) { return o.getAttribute("level") != nullptr; },
       true, 1},
      {"hasAttribute of a made name", [](AvObject& o) { return o.hasAttribute("on"); }, true, 1},
      {"a getter of another name",
       [](AvObject& o) { return o.getIntAttribute("unknown") != 0; }, false, 1},
      {"the attribute count", [](AvObject& o) { return o.getNumAttributes() != 0; }, true, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.operation);
    NamedStandardAttributesObject object;
    EXPECT_EQ(row.look(object), row.found);
    EXPECT_EQ(object.makerRuns, row.makerRuns);
    // Answering a look-up leaves the attributes waiting, whole, for the next operation.
    EXPECT_EQ(object.getNumAttributes(), 2);
    EXPECT_EQ(object.makerRuns, 1);
    EXPECT_TRUE(object.getAttribute("on")->hasObserver(&object));
    // Whether or not the look-up ran the maker, the generation ends where an eager object has it,
    // so no extra change is counted for making the attributes late.
    EXPECT_EQ(object.attributeGeneration(), StandardAttributesObject(false).attributeGeneration());
  }
}

namespace {

// Everything a caller can see of an object's attributes, with how often the object itself has
// been told of a change.
std::vector<std::string> attributeView(RecordingObject& object) {
  std::vector<std::string> view;
  for (const std::string& name : object.getAttributeNames()) {
    AvAttribute* attribute = object.getAttribute(name);
    const AvAttributeInfo* info = attribute->getAttributeInfo();
    view.push_back(name + " | " + attribute->write() + " | " +
                   (info->getGroup() ? info->getGroup()->getName() : "-") + " " +
                   std::to_string(info->getPriority()) + " | observers " +
                   std::to_string(attribute->getObservers().size()) +
                   (attribute->hasObserver(&object) ? " self" : ""));
  }
  for (AvAttributeGroup* group : object.getAttributeManager()->getAttributeGroups())
    view.push_back("group " + group->getName() + " " + std::to_string(group->getPriority()));
  view.push_back("generation " + std::to_string(object.attributeGeneration()));
  view.push_back("self notices " + std::to_string(object.notified.size()));
  return view;
}

// The two objects' answers match, and so do their log lines (the first object's, then the
// second's).
void expectSameAnswersAndLogs(const std::vector<std::string>& answers,
                              const std::vector<std::string>& logs) {
  EXPECT_EQ(answers[0], answers[1]);
  // One warning from each object gives two lines, and the first is compared with the second. An
  // odd total means that the two didn't log the same number.
  EXPECT_EQ(logs.size() % 2, 0u);
  EXPECT_TRUE(std::equal(logs.begin(), logs.begin() + logs.size() / 2,
                         logs.begin() + logs.size() / 2));
}

}  // namespace

// A setter or getter of an attribute made outside the maker (a copied setting), or an ungrouped
// add of a name the maker does not make, leaves the maker waiting; whatever runs it later, every
// caller has seen what it would have seen with the attributes made by the constructor: the same
// answers, log lines, notices, names, values, groups and generation.
TEST(AvObjectTest, OperationsOnNamesOutsideTheMakerLeaveItWaitingAndSeeTheSame) {
  struct Row {
    const char* operation;
    std::function<std::string(AvObject&)> act;  // what the caller is answered
    int makerRuns;
  };
  // Makes an action that adds a new int attribute, with or without a group. Each call allocates
  // its own, since the object takes ownership. The captured pointers are to string literals, so
  // they outlive this lambda.
  auto add = [](const char* name, const char* group) {
    return [name, group](AvObject& o) {
      if (group) o.addAttribute(new IntAttribute(name, 3, 0, 9), group);
      else o.addAttribute(new IntAttribute(name, 3, 0, 9));
      return std::string();
    };
  };
  // The last number is the expected count of maker runs right after the operation. The name
  // "copied" is stored beforehand, so even a getter or setter of the wrong type is settled without
  // the maker. A setter or getter of a name found nowhere, the grouped add and the create do run
  // it.
  const std::vector<Row> rows = {
      {"add of another name", add("more", nullptr), 0},
      {"add replacing one made outside",
       [](AvObject& o) {
         o.addAttribute(new DoubleAttribute("copied", 0.5, 0.0, 1.0));
         return "";
       },
       0},
      {"setter", [](AvObject& o) { o.setIntAttribute("copied", 12); return ""; }, 0},
      {"setter of another type",
       [](AvObject& o) {
         o.setBoolAttribute("copied", false);
         return "";
       },
       0},
      {"getter", [](AvObject& o) { return std::to_string(o.getIntAttribute("copied")); }, 0},
      {"getter of another type",
       [](AvObject& o) { return std::to_string(o.getDoubleAttribute("copied")); }, 0},
      {"setter of a missing name", [](AvObject& o) { o.setIntAttribute("missing", 1); return ""; },
       1},
      {"getter of a missing name",
       [](AvObject& o) { return std::to_string(o.getIntAttribute("missing")); }, 1},
      {"setter of a name the maker makes",
       [](AvObject& o) { o.setIntAttribute("level", 2); return ""; }, 1},
      {"add of a name the maker makes", add("level", nullptr), 1},
      {"add to a group", add("more", "Extra"), 1},
      {"create of another name",
       [](AvObject& o) { return std::to_string(o.createIntAttribute("more", 2)->getValue()); }, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.operation);
    NamedStandardAttributesObject deferred;
    StandardAttributesObject eager(false);
    AvTestCountingObserver deferredWatcher, eagerWatcher;
    std::vector<std::string> answers, logs;
    using Watched = std::pair<RecordingObject*, AvTestCountingObserver*>;
    // The deferred object comes first, so answers[0] and the first half of the logs are its own.
    // Both objects get the same preparation and only then the operation.
    for (auto [object, watcher] : {Watched{&deferred, &deferredWatcher}, {&eager, &eagerWatcher}}) {
      auto* copied = new IntAttribute("copied", 4, 0, 9);
      // This ungrouped add of an undeclared name must itself leave the maker waiting, or the rows
      // that expect 0 runs would fail.
      object->addAttribute(copied);
      copied->registerObserver(watcher);
      // Starts after the preparation, so it holds log lines from the operation alone, and ends
      // with each pass.
      AvTestLogCapture log;
      answers.push_back(row.act(*object));
      for (const std::string& line : log.lines) logs.push_back(line);
    }
    // To be read before attributeView, which runs the maker and takes the count to 1.
    EXPECT_EQ(deferred.makerRuns, row.makerRuns);
    expectSameAnswersAndLogs(answers, logs);
    EXPECT_EQ(deferredWatcher.notified, eagerWatcher.notified);
    EXPECT_EQ(attributeView(deferred), attributeView(eager));
    EXPECT_EQ(deferred.makerRuns, 1);
  }
}

// Whoever watches the manager may add and remove attributes while told that one is replaced or
// removed (enough additions to move the stored list); the replaced or removed one still goes,
// and the rest stay listed in order.
TEST(AvObjectTest, WatchersMayChangeTheAttributesWhileToldOfARemoval) {
  class Meddler : public AvObserver {
   public:
    explicit Meddler(AvObject& object) : _object(object) {}
    void notify(AvSubject*) override {
      // The changes below notify this watcher again; the flag stops it from answering its own
      // notices without end.
      if (_busy) return;
      _busy = true;
      _object.removeAttribute("a");
      // Eleven additions, after which iterators and references into the list taken before the
      // notice may no longer hold. The code that sent the notice therefore can't go on using a
      // position it found earlier.
      for (char c = 'p'; c <= 'z'; c++)
        _object.addAttribute(new IntAttribute(std::string(1, c), 1, 0, 9));
      _busy = false;
    }

   private:
    AvObject& _object;
    bool _busy = false;
  };
  // The watcher removes "a" and adds p to z. "k" stays listed when it is replaced, and is taken
  // out of place 1 when it is removed.
  const std::vector<std::string> expected = {"b", "k", "p", "q", "r", "s", "t", "u", "v",
                                             "w", "x", "y", "z"};
  for (bool replace : {true, false}) {
    SCOPED_TRACE(replace ? "replaced" : "removed");
    AvObject object;
    for (const char* name : {"a", "b", "k"}) object.addAttribute(new IntAttribute(name, 0, 0, 9));
    Meddler meddler(object);
    object.getAttributeManager()->registerObserver(&meddler);
    auto* replacement = new IntAttribute("k", 5, 0, 9);
    if (replace) {
      object.addAttribute(replacement);
      EXPECT_EQ(object.getAttribute("k"), replacement);
      EXPECT_EQ(object.getAttributeNames(), expected);
    } else {
      // In this pass the attribute isn't handed to the object, so the test still owns it.
      delete replacement;
      EXPECT_TRUE(object.removeAttribute("k"));
      std::vector<std::string> left = expected;
      left.erase(left.begin() + 1);
      EXPECT_EQ(object.getAttributeNames(), left);
    }
    // The watcher is declared after the object and so destroyed before it; it leaves the manager
    // first.
    object.getAttributeManager()->unregisterObserver(&meddler);
  }
}

namespace {

// An object with no attributes answers every look from nothing, and whatever it answered before
// its first attribute (a list handed out, the generation, the manager) goes on as if the
// attributes had been there all along.
TEST(AvObjectTest, LooksBeforeTheFirstAttributeFollowLaterChanges) {
  struct FirstLook {
    const char* name;
    std::function<void(AvObject&)> look;
    unsigned long long generation;  // after the look
  };
  // The last number is the generation after the look. In these rows the mutable list alone raises
  // it, to 1: a caller could change the list through that reference, so handing it out counts as a
  // change.
  const std::vector<FirstLook> looks = {
      {"nothing", [](AvObject&) {}, 0},
      {"const list", [](AvObject& o) { static_cast<const AvObject&>(o).getAttributeList(); }, 0},
      {"mutable list", [](AvObject& o) { o.getAttributeList(); }, 1},
      {"count and names",
       [](AvObject& o) {
         EXPECT_EQ(o.getNumAttributes(), 0);
         EXPECT_TRUE(o.getAttributeNames().empty());
       },
       0},
      {"getters and setters",
       [](AvObject& o) {
         EXPECT_FALSE(o.hasAttribute("a"));
         EXPECT_EQ(o.getAttribute("a"), nullptr);
         EXPECT_EQ(o.getIntAttribute("a"), 0);
         EXPECT_EQ(o.getStringAttribute("a"), "");
         o.setIntAttribute("a", 3);
       },
       0},
      {"remove", [](AvObject& o) { EXPECT_FALSE(o.removeAttribute("a")); }, 0},
      {"manager", [](AvObject& o) { EXPECT_NE(o.getAttributeManager(), nullptr); }, 0},
  };
  for (const FirstLook& row : looks) {
    SCOPED_TRACE(row.name);
    RecordingObject object;
    const AvObject& constObject = object;
    row.look(object);
    EXPECT_EQ(object.attributeGeneration(), row.generation);
    // Taken while the list is empty and kept through all later changes: the reference must go on
    // showing the live list. This const look doesn't raise the generation.
    const AvObject::AttributeMap& list = constObject.getAttributeList();
    AvTestCountingObserver watcher;
    object.getAttributeManager()->registerObserver(&watcher);
    IntAttribute* b = object.createIntAttribute("b", 2, true);
    object.createIntAttribute("a", 1);
    // The two creations, and later the removal, add one each, so from a start of 1 the generation
    // runs to 3 and then 4.
    EXPECT_EQ(object.attributeGeneration(), row.generation + 2);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].first, "a");
    EXPECT_EQ(list[1].second, b);
    EXPECT_EQ(watcher.notified, 2);
    b->setValue(5);
    // Only b was created to notify its owner, and creation itself sends the owner nothing, so the
    // single entry comes from setValue.
    EXPECT_EQ(object.notified, std::vector<AvSubject*>{b});
    EXPECT_EQ(object.getIntAttribute("b"), 5);
    EXPECT_TRUE(object.removeAttribute("a"));
    EXPECT_EQ(list.size(), 1u);
    EXPECT_EQ(object.attributeGeneration(), row.generation + 3);
    object.getAttributeManager()->unregisterObserver(&watcher);
  }
}

}  // namespace

namespace {

// A setting's shared default: counts the copies made of it.
class CountedSource : public DoubleAttribute {
 public:
  CountedSource(const std::string& name, double value, int* copies)
      : DoubleAttribute(name, value, 0.0, 1.0), _copies(copies) {}
  // Counts and then leaves the work to DoubleAttribute, so the result is a plain attribute, and
  // copying that again isn't counted.
  AvAttribute* copy() override {
    ++*_copies;
    return DoubleAttribute::copy();
  }

 private:
  int* _copies;
};

class CopyingObject : public RecordingObject {
 public:
  using AvObject::AttributeCopy;
  // Asks for copies in one of two ways that must look alike from outside. The eager way spells out
  // what a request means: copy, add, then register the observer on the copy, in the order asked,
  // with a later request for a name replacing an earlier one.
  void askForCopies(const std::vector<AttributeCopy>& copies, bool atOnce) {
    if (!atOnce) {
      addAttributeCopiesOnFirstLook(copies);
      return;
    }
    for (const AttributeCopy& asked : copies) {
      AvAttribute* copy = asked.source->copy();
      addAttribute(copy);
      // A null observer is allowed and means that this request registers nobody on the copy.
      if (asked.observer) copy->registerObserver(asked.observer);
    }
  }
};

}  // namespace

// Copies asked for on first look are made one by one as their own names are looked at, all of
// them by anything that sees the whole list, and none by a reading look-up or by other names;
// whatever makes them, every caller sees what it would have seen with the copies added at once:
// the same answers, log lines, notices, names, values, observers and generation. A name already
// stored, asked for twice, or asked for while a manager exists comes out the same too.
TEST(AvObjectTest, CopiesAskedForOnFirstLookAreMadeByTheirOwnNamesAndSeeTheSame) {
  struct Row {
    const char* operation;
    std::function<std::string(AvObject&)> act;  // what the caller is answered
    int made;  // copies made by the operation while they wait
  };
  auto value = [](double v) { return std::to_string(v); };
  // The expected count is 0 for operations that are answered without a copy, 1 for those that need
  // just the named one, and 3 for those that see or alter the list as a whole. Removing "mid" and
  // creating "more" belong to the last kind.
  const std::vector<Row> rows = {
      {"nothing", [](AvObject&) { return ""; }, 0},
      {"reading a waiting name",
       [&](AvObject& o) {
         // The value can be read through the const pointer without a copy being made. The last
         // request for "mid" wins, so the answer is 0.750000mid for both objects.
         auto* read = dynamic_cast<const DoubleAttribute*>(o.getAttributeForReading("mid"));
         return read ? value(read->getValue()) + read->getName() : "none";
       },
       0},
      {"reading a missing name",
       [](AvObject& o) { return o.getAttributeForReading("gone") ? "some" : "none"; }, 0},
      {"looking up another name", [](AvObject& o) { return o.hasAttribute("gone") ? "y" : "n"; },
       0},
      {"the generation", [](AvObject& o) { return std::to_string(o.attributeGeneration()); }, 0},
      {"looking up a waiting name",
       [&](AvObject& o) {
         // The owner is checked as well, since a copy made late must belong to this object just
         // like one added at once.
         auto* found = dynamic_cast<DoubleAttribute*>(o.getAttribute("zeta"));
         return found && found->getObject() == &o ? value(found->getValue()) : "none";
       },
       1},
      {"has a waiting name", [](AvObject& o) { return o.hasAttribute("alpha") ? "y" : "n"; }, 1},
      {"a getter", [&](AvObject& o) { return value(o.getDoubleAttribute("mid")); }, 1},
      {"a getter of another type", [](AvObject& o) { return o.getStringAttribute("mid"); }, 1},
      {"a setter", [](AvObject& o) { o.setDoubleAttribute("alpha", 0.25); return ""; }, 1},
      {"a setter of a missing name", [](AvObject& o) { o.setDoubleAttribute("gone", 1); return ""; },
       0},
      {"an add replacing a waiting copy",
       [](AvObject& o) {
         // The waiting copy is made and then replaced. That costs one copy but leaves the
         // generation equal to the eager object's, where the same replacement takes place.
         o.addAttribute(new IntAttribute("zeta", 4, 0, 9));
         return "";
       },
       1},
      {"an add of another name",
       [](AvObject& o) {
         o.addAttribute(new IntAttribute("more", 4, 0, 9));
         return "";
       },
       0},
      {"the names", [](AvObject& o) { return std::to_string(o.getAttributeNames().size()); }, 3},
      {"the count", [](AvObject& o) { return std::to_string(o.getNumAttributes()); }, 3},
      {"the list", [](AvObject& o) { return std::to_string(o.getAttributeList().size()); }, 3},
      {"the manager",
       [](AvObject& o) {
         o.getAttributeManager();
         return "";
       },
       3},
      {"a removal", [](AvObject& o) { return o.removeAttribute("mid") ? "y" : "n"; }, 3},
      {"a create", [](AvObject& o) { return std::to_string(o.createIntAttribute("more", 2)->getValue()); },
       3},
      {"a grouped add",
       [](AvObject& o) {
         o.addAttribute(new IntAttribute("more", 4, 0, 9), "Extra");
         return "";
       },
       3},
  };
  int copies = 0;
  // The sources are declared outside the loop because a waiting request refers to its source until
  // the copy is made. All five add to the one counter.
  CountedSource alpha("alpha", 0.1, &copies), mid("mid", 0.5, &copies),
      midAgain("mid", 0.75, &copies), zeta("zeta", 0.9, &copies), stored("stored", 0.3, &copies);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.operation);
    CopyingObject deferred, eager;
    AvTestCountingObserver deferredWatcher, eagerWatcher, other;
    std::vector<std::string> answers, logs;
    using Asking = std::pair<CopyingObject*, AvTestCountingObserver*>;
    for (auto [object, watcher] : {Asking{&deferred, &deferredWatcher}, {&eager, &eagerWatcher}}) {
      // "stored" exists already when its copy is asked for, so it isn't among those that wait.
      // That leaves "zeta", "mid" and "alpha", the 3 of the table.
      object->addAttribute(new DoubleAttribute("stored", 0.0, 0.0, 1.0));
      object->askForCopies({{&zeta, watcher}, {&mid, nullptr}, {&stored, watcher}, {&alpha, watcher}},
                           object == &eager);
      object->askForCopies({{&midAgain, watcher}}, object == &eager);
      // Copies made while asking aren't counted, only those made by the operation.
      copies = 0;
      AvTestLogCapture log;
      answers.push_back(row.act(*object));
      for (const std::string& line : log.lines) logs.push_back(line);
      if (object == &deferred) {
        EXPECT_EQ(copies, row.made);
        // Once all three are made nothing waits; with fewer, the rest must still be waiting.
        EXPECT_EQ(deferred.hasWaitingCopies(), row.made < 3);
      }
    }
    expectSameAnswersAndLogs(answers, logs);
    EXPECT_EQ(deferredWatcher.notified, eagerWatcher.notified);
    EXPECT_EQ(attributeView(deferred), attributeView(eager));
    EXPECT_FALSE(deferred.hasWaitingCopies());
    EXPECT_EQ(deferredWatcher.getDependencies().size(), eagerWatcher.getDependencies().size());
    EXPECT_EQ(deferred.getDoubleAttribute("mid"), eager.getDoubleAttribute("mid"));
    // A copy made late still tells its observer of a change.
    const int told = eagerWatcher.notified;
    // "alpha" is watched in both objects, so each watcher gains one notice, whether or not the
    // operation had already touched "alpha".
    deferred.setDoubleAttribute("alpha", 0.5);
    eager.setDoubleAttribute("alpha", 0.5);
    EXPECT_EQ(deferredWatcher.notified, eagerWatcher.notified);
    EXPECT_EQ(eagerWatcher.notified, told + 1);
  }

  // With a manager, copies are added at once and its watchers told of each.
  CopyingObject managed;
  AvTestCountingObserver managerWatcher;
  managed.getAttributeManager()->registerObserver(&managerWatcher);
  copies = 0;
  // The false asks for waiting copies, yet both are made within the call, so copies and notices
  // stand at 2 each.
  managed.askForCopies({{&alpha, nullptr}, {&zeta, nullptr}}, false);
  EXPECT_EQ(copies, 2);
  EXPECT_EQ(managerWatcher.notified, 2);
  EXPECT_FALSE(managed.hasWaitingCopies());
}
