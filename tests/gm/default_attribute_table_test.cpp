/*
 * Exercises a table of default settings whose entries pair an attribute with a value kind and,
 * optionally, a bound variable. Values flow one way: a character's attribute is looked up by the
 * entry's name, and updateVariable copies its value into the variable when the types fit. The
 * tests also cover copying the entries onto a character and the sharing of attributes between
 * tables. They address entries by index, so the order of declaration in BreathingTable matters
 * throughout.
 */
#include "gm/default_attribute_table.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gm/av_attribute_info.h"
#include "gm/av_object.h"
#include "gm/bool_attribute.h"
#include "gm/double_attribute.h"
#include "gm/gm_mat.h"
#include "gm/gm_vec.h"
#include "gm/int_attribute.h"
#include "gm/matrix_attribute.h"
#include "gm/string_attribute.h"
#include "gm/vec3_attribute.h"

namespace {

// A controller-like table with one bound variable of every kind.
class BreathingTable : public DefaultAttributeTable {
 public:
  // Entries 0 to 3 come from the typed helpers, which share attributes between tables; entries 4
  // to 8 hand over attributes created here. depth and motion get no variable, so they stay
  // unbound. Reordering these calls breaks the indexes used in the tests.
  BreathingTable() {
    addBoolAttribute("breathing.useBlendChannels", true, &useBlendChannels);
    addFloatAttribute("breathing.bpm", 15.0f, &bpm);
    addDoubleAttribute("breathing.depth", 0.75);
    addStringAttribute("breathing.motion", "breath_loop");
    // With addEntry the caller states the kind, which has to fit both the attribute class and the
    // variable's type.
    addEntry(new IntAttribute("breathing.count", 2, 0, 9), kInt, &count);
    addEntry(new DoubleAttribute("breathing.gain", 1, -10, 10), kDouble, &gain);
    addEntry(new StringAttribute("breathing.shape", "sine"), kString, &shape);
    addEntry(new Vec3Attribute("breathing.axis"), kVector, &axis);
    addEntry(new MatrixAttribute("breathing.frame"), kMatrix, &frame);
  }

  // The controller's own update: look the character's attribute up by each entry's name.
  void updateFrom(const AvObject& character) {
    for (const Entry& entry : getDefaultAttributes()) {
      // The character may lack the name; updateVariable then gets null and leaves the variable as
      // it is.
      updateVariable(character.getAttribute(entry.attribute->getName()), entry);
    }
  }

  // Declaring an entry does not write its default here: useBlendChannels stays false though its
  // default is true, and bpm stays 0 rather than 15, until an update finds a source.
  bool useBlendChannels = false;
  float bpm = 0;
  int count = 0;
  double gain = 0;
  std::string shape;
  GmVec axis;
  GmMat frame;
};

TEST(DefaultAttributeTableTest, EntriesHoldTheirDefaultsInDeclarationOrder) {
  BreathingTable table;
  const auto& entries = table.getDefaultAttributes();
  ASSERT_EQ(entries.size(), 9u);
  EXPECT_EQ(entries[0].attribute->getName(), "breathing.useBlendChannels");
  EXPECT_EQ(entries[0].valueType, DefaultAttributeTable::kBool);
  EXPECT_TRUE(static_cast<BoolAttribute*>(entries[0].attribute)->getValue());
  EXPECT_TRUE(static_cast<BoolAttribute*>(entries[0].attribute)->getDefaultValue());
  // A float setting is held in a DoubleAttribute; the kind kFloat is what tells it from a double
  // one.
  auto* bpm = static_cast<DoubleAttribute*>(entries[1].attribute);
  EXPECT_EQ(entries[1].valueType, DefaultAttributeTable::kFloat);
  EXPECT_EQ(bpm->getValue(), 15.0);
  // The upper limit lies far beyond what a float can hold, even though the entry's kind is kFloat.
  EXPECT_EQ(bpm->getMax(), 1.7976931348623157e308);
  EXPECT_EQ(entries[2].valueType, DefaultAttributeTable::kDouble);
  EXPECT_EQ(entries[2].variable, nullptr);
  EXPECT_EQ(static_cast<StringAttribute*>(entries[3].attribute)->getDefaultValue(),
            "breath_loop");
  EXPECT_EQ(entries[3].variable, nullptr);
  // The table's attributes belong to no object and no group; a character gets copies of them
  // instead.
  EXPECT_EQ(entries[0].attribute->getObject(), nullptr);
  EXPECT_EQ(entries[0].attribute->getAttributeInfo()->getGroup(), nullptr);
}

TEST(DefaultAttributeTableTest, BoundVariablesTakeTheCharactersValues) {
  BreathingTable table;
  AvObject character;
  character.createBoolAttribute("breathing.useBlendChannels", false);
  // One third has no exact float or double form, so the equality below holds only if the value
  // goes through a plain conversion to float.
  character.createDoubleAttribute("breathing.bpm", 1.0 / 3.0);
  character.createIntAttribute("breathing.count", 7);
  character.createDoubleAttribute("breathing.gain", 2.5);
  character.createStringAttribute("breathing.shape", "square");
  character.createVec3Attribute("breathing.axis", 0, 1, 0);
  GmMat frame;
  frame.setData(3, 2, 5);
  character.createMatrixAttribute("breathing.frame", frame);

  table.updateFrom(character);
  EXPECT_FALSE(table.useBlendChannels);
  EXPECT_EQ(table.bpm, static_cast<float>(1.0 / 3.0));  // narrowed from the double
  EXPECT_EQ(table.count, 7);
  EXPECT_EQ(table.gain, 2.5);
  EXPECT_EQ(table.shape, "square");
  EXPECT_EQ(table.axis, GmVec(0, 1, 0));
  EXPECT_EQ(table.frame, frame);
}

// The source must be of the matching attribute class: int and double are not converted into each
// other. The variables start with values that differ from both the sources and the defaults, so a
// stray write would show, such as bpm turning from 9 into 100 or 15.
TEST(DefaultAttributeTableTest, MissingOrMistypedSourcesLeaveVariablesAlone) {
  BreathingTable table;
  table.bpm = 9.0f;
  table.count = 3;
  table.gain = 4.0;
  AvObject character;
  character.createIntAttribute("breathing.bpm", 100);     // int for a float entry
  character.createDoubleAttribute("breathing.count", 5);  // double for an int entry
  character.createIntAttribute("breathing.gain", 1);      // int for a double entry
  table.updateFrom(character);
  EXPECT_EQ(table.bpm, 9.0f);
  EXPECT_EQ(table.count, 3);
  EXPECT_EQ(table.gain, 4.0);
  EXPECT_FALSE(table.useBlendChannels);  // no source at all: untouched
}

TEST(DefaultAttributeTableTest, UnboundEntriesAreNeverWritten) {
  BreathingTable table;
  DoubleAttribute source("breathing.depth", 0.1, 0, 1);
  // Must not dereference the missing variable.
  DefaultAttributeTable::updateVariable(&source, table.getDefaultAttributes()[2]);
  // The opposite case: entry 1 is bound to bpm but there is no source, so bpm keeps its 0.
  DefaultAttributeTable::updateVariable(nullptr, table.getDefaultAttributes()[1]);
  EXPECT_EQ(table.bpm, 0.0f);
}

// Names need not be unique in a table. The second declaration neither replaces the first nor is
// dropped, and since both look up the same name, the one source value 6 reaches both variables.
TEST(DefaultAttributeTableTest, SameNameTwiceGivesTwoEntriesUpdatedTogether) {
  DefaultAttributeTable table;
  float first = 0;
  float second = 0;
  table.addFloatAttribute("gaze.speed", 1.0f, &first);
  table.addFloatAttribute("gaze.speed", 2.0f, &second);
  ASSERT_EQ(table.getDefaultAttributes().size(), 2u);
  AvObject character;
  character.createDoubleAttribute("gaze.speed", 6.0);
  for (const auto& entry : table.getDefaultAttributes()) {
    DefaultAttributeTable::updateVariable(character.getAttribute("gaze.speed"), entry);
  }
  EXPECT_EQ(first, 6.0f);
  EXPECT_EQ(second, 6.0f);
}

// How a character takes over a controller's defaults: copies observed by the controller.
TEST(DefaultAttributeTableTest, CopiedEntriesOnACharacterNotifyTheController) {
  BreathingTable table;
  AvObject character;
  struct Watcher : AvObserver {
    void notify(AvSubject*) override { ++count; }
    int count = 0;
  } watcher;
  for (const auto& entry : table.getDefaultAttributes()) {
    // The entry's own attribute may be shared with other tables, so the character is given a copy
    // to own values and observers of its own.
    AvAttribute* copy = entry.attribute->copy();
    character.addAttribute(copy);
    copy->registerObserver(&watcher);
  }
  EXPECT_EQ(character.getNumAttributes(), 9);
  EXPECT_EQ(character.getDoubleAttribute("breathing.depth"), 0.75);
  character.setDoubleAttribute("breathing.bpm", 20.0);
  // One change gives one notification; registering the observer did not send any.
  EXPECT_EQ(watcher.count, 1);
  // Watcher only counts, so bpm changes through this explicit update and not through the
  // notification.
  table.updateFrom(character);
  EXPECT_EQ(table.bpm, 20.0f);
}

// Every controller of a kind declares the same settings; tables share the attributes of equal
// declarations (kind, name and default) and keep those given to addEntry to themselves.
TEST(DefaultAttributeTableTest, EqualDeclarationsShareOneAttributeAcrossTables) {
  // Held by pointer so that it can be destroyed below while second and its entries live on.
  auto first = std::make_unique<BreathingTable>();
  BreathingTable second;
  const auto& ours = second.getDefaultAttributes();
  for (size_t i = 0; i < ours.size(); i++) {
    SCOPED_TRACE(ours[i].attribute->getName());
    // The first four entries come from the typed helpers and are shared; the other five were
    // created separately by each table's constructor.
    EXPECT_EQ(ours[i].attribute == first->getDefaultAttributes()[i].attribute, i < 4);
  }

  // declare runs on two tables, which must end up with one attribute, and other on a third, which
  // must get a different one. A row varies one part of the declaration.
  struct Row {
    const char* what;
    std::function<void(DefaultAttributeTable&)> declare;
    std::function<void(DefaultAttributeTable&)> other;
  };
  bool flag = false;
  float speed = 0;
  // The signed zero row matters because 0.0 == -0.0 is true in C++: telling these defaults apart
  // takes a comparison that sees the sign.
  const std::vector<Row> rows = {
      {"float default", [&](DefaultAttributeTable& t) { t.addFloatAttribute("s.x", 1.5f, &speed); },
       [&](DefaultAttributeTable& t) { t.addFloatAttribute("s.x", 2.5f, &speed); }},
      {"signed zero", [](DefaultAttributeTable& t) { t.addDoubleAttribute("s.x", 0.0); },
       [](DefaultAttributeTable& t) { t.addDoubleAttribute("s.x", -0.0); }},
      {"bool default", [&](DefaultAttributeTable& t) { t.addBoolAttribute("s.x", true, &flag); },
       [&](DefaultAttributeTable& t) { t.addBoolAttribute("s.x", false, &flag); }},
      {"string default", [](DefaultAttributeTable& t) { t.addStringAttribute("s.x", "a"); },
       [](DefaultAttributeTable& t) { t.addStringAttribute("s.x", "b"); }},
      {"kind", [&](DefaultAttributeTable& t) { t.addBoolAttribute("s.x", true, &flag); },
       [](DefaultAttributeTable& t) { t.addStringAttribute("s.x", "true"); }},
      {"name", [](DefaultAttributeTable& t) { t.addDoubleAttribute("s.x", 1.0); },
       [](DefaultAttributeTable& t) { t.addDoubleAttribute("s.y", 1.0); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // The three tables are alive together, so equal addresses mean real sharing and not memory
    // that was freed and used again.
    DefaultAttributeTable a, b, c;
    row.declare(a);
    row.declare(b);
    row.other(c);
    EXPECT_EQ(a.getDefaultAttributes()[0].attribute, b.getDefaultAttributes()[0].attribute);
    EXPECT_NE(a.getDefaultAttributes()[0].attribute, c.getDefaultAttributes()[0].attribute);
  }

  // A table that goes leaves the others' attributes whole.
  first.reset();
  // Entry 1 was shared with the destroyed table and entry 5 was not; both must still be readable,
  // so a shared attribute has to outlive the table that declared it first.
  EXPECT_EQ(ours[1].attribute->getName(), "breathing.bpm");
  EXPECT_EQ(static_cast<DoubleAttribute*>(ours[1].attribute)->getValue(), 15.0);
  EXPECT_EQ(ours[5].attribute->getName(), "breathing.gain");
}

}  // namespace
