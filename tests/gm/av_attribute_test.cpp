/*
 * Exercises the attribute classes on their own: construction, clamping, observer notices, metadata
 * and copying. Numeric attributes keep a value, a default and a range; setValue and setValueFast
 * clamp the value, while constructors, setDefaultValue and range changes store what they are
 * given. A counting observer registered on an attribute shows which calls notify. Copies come back
 * as base pointers that the caller owns.
 */
#include "gm/av_attribute.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "av_test_counting_observer.h"
#include "gm/action_attribute.h"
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

TEST(AvAttributeTest, DefaultConstructedStates) {
  IntAttribute i;
  // The lower end is one above the smallest int, so the range is symmetric and the smallest int
  // itself lies outside it.
  EXPECT_EQ(i.getMin(), -2147483647);
  EXPECT_EQ(i.getMax(), 2147483647);
  EXPECT_EQ(i.getValue(), 0);
  DoubleAttribute d;
  EXPECT_EQ(d.getMin(), -1.7976931348623157e308);
  EXPECT_EQ(d.getMax(), 1.7976931348623157e308);
  EXPECT_EQ(MatrixAttribute().getValue(), GmMat::id);
  EXPECT_EQ(Vec3Attribute().getDefaultValue(), GmVec());
  EXPECT_FALSE(BoolAttribute().getValue());
  EXPECT_EQ(d.getAttributeInfo()->getAttribute(), &d);
  EXPECT_EQ(d.getObject(), nullptr);
}

TEST(AvAttributeTest, ValueConstructorsStoreWithoutClamping) {
  // The last two arguments are the range 0 to 10. The 50 stays until a setter clamps it, and the
  // default starts at 0 whatever the value.
  IntAttribute i("i", 50, 0, 10);
  EXPECT_EQ(i.getValue(), 50);
  EXPECT_EQ(i.getDefaultValue(), 0);
  DoubleAttribute d("d", -5.0, 0.0, 1.0);
  EXPECT_EQ(d.getValue(), -5.0);
}

TEST(AvAttributeTest, IntValuesClampAtTheRangeEnds) {
  struct Row {
    int min, max, input, expected;
  };
  const int lowest = std::numeric_limits<int>::min();
  const std::vector<Row> rows = {
      {-2147483647, 2147483647, lowest, -2147483647},
      {-2147483647, 2147483647, 2147483647, 2147483647},
      {0, 10, -1, 0},
      {0, 10, 0, 0},
      {0, 10, 10, 10},
      {0, 10, 11, 10},
      {0, 10, 4, 4},
      {3, 3, 9, 3},
  };
  for (const Row& row : rows) {
    // The starting 0 may lie outside the row's range, as with 3 to 3, since construction doesn't
    // clamp. Both setters must reach the same result: 11 in 0 to 10 gives 10.
    IntAttribute attribute("n", 0, row.min, row.max);
    attribute.setValue(row.input);
    EXPECT_EQ(attribute.getValue(), row.expected) << row.min << ".." << row.max << " " << row.input;
    attribute.setValueFast(row.input);
    EXPECT_EQ(attribute.getValue(), row.expected);
  }
}

TEST(AvAttributeTest, DoubleValuesClampAtTheRangeEndsAndNaNPasses) {
  struct Row {
    double min, max, input, expected;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // Infinity is cut to the largest finite double when the range ends there, but kept when the
  // range itself is infinite.
  const std::vector<Row> rows = {
      {0.0, 1.0, -0.5, 0.0}, {0.0, 1.0, 1.5, 1.0},       {0.0, 1.0, 0.25, 0.25},
      {0.0, 1.0, 1.0, 1.0},  {-1.7976931348623157e308, 1.7976931348623157e308, inf,
                              1.7976931348623157e308},
      {-inf, inf, -inf, -inf},
  };
  for (const Row& row : rows) {
    DoubleAttribute attribute("d", 0.0, row.min, row.max);
    attribute.setValue(row.input);
    EXPECT_EQ(attribute.getValue(), row.expected) << row.input;
  }
  DoubleAttribute attribute("d", 0.0, 0.0, 1.0);
  // NaN compares false with both ends, so clamping by comparison leaves it alone. It is also
  // unequal to itself, hence the check with isnan.
  attribute.setValue(std::nan(""));
  EXPECT_TRUE(std::isnan(attribute.getValue()));
}

TEST(AvAttributeTest, ChangingTheRangeNotifiesButDoesNotReclamp) {
  IntAttribute attribute("n", 10, -100, 100);
  AvTestCountingObserver observer;
  attribute.registerObserver(&observer);
  // Lowering the maximum below the stored 10 leaves the value out of range until the next
  // setValue, which brings it to 5. Both range changes and the set send one notice each, giving 1,
  // 2, 3.
  attribute.setMax(5);
  EXPECT_EQ(attribute.getValue(), 10);
  EXPECT_EQ(observer.notified, 1);
  attribute.setValue(10);
  EXPECT_EQ(attribute.getValue(), 5);
  EXPECT_EQ(observer.notified, 2);
  attribute.setMin(-1);
  EXPECT_EQ(observer.notified, 3);
}

TEST(AvAttributeTest, SetValueFastNotifiesNobodyAndDefaultsAreNotClamped) {
  IntAttribute i("i", 0, 0, 10);
  DoubleAttribute d("d", 0, 0, 1);
  StringAttribute s("s", "");
  AvTestCountingObserver observer;
  i.registerObserver(&observer);
  d.registerObserver(&observer);
  s.registerObserver(&observer);
  i.setValueFast(20);
  d.setValueFast(2.0);
  s.setValueFast("x");
  // 99 and -3 lie outside the ranges and are kept, since a default isn't held to the range.
  i.setDefaultValue(99);
  d.setDefaultValue(-3.0);
  EXPECT_EQ(observer.notified, 0);
  EXPECT_EQ(i.getValue(), 10);
  EXPECT_EQ(d.getValue(), 1.0);
  EXPECT_EQ(i.getDefaultValue(), 99);
  EXPECT_EQ(d.getDefaultValue(), -3.0);
  s.setValue("y");
  EXPECT_EQ(observer.notified, 1);
}

TEST(AvAttributeTest, StringValidValuesAreStoredButNotEnforced) {
  StringAttribute attribute("mode", "walk");
  AvTestCountingObserver observer;
  attribute.registerObserver(&observer);
  attribute.setValidValues({"walk", "run"});
  EXPECT_EQ(observer.notified, 0);
  attribute.setValue("fly");
  EXPECT_EQ(attribute.getValue(), "fly");
  EXPECT_EQ(attribute.getValidValues(), (std::vector<std::string>{"walk", "run"}));
}

TEST(AvAttributeTest, InfoFlagSettersNotifyAndGroupAndDescriptionDoNot) {
  BoolAttribute attribute("b", false);
  AvTestCountingObserver observer;
  attribute.registerObserver(&observer);
  AvAttributeInfo* info = attribute.getAttributeInfo();
  info->setDescription("text");
  // This attribute has no owner, and naming a group for it has no effect: the group stays null.
  info->setGroup(nullptr);
  info->setGroup(std::string("ignored"));
  EXPECT_EQ(observer.notified, 0);
  info->setPriority(4);
  info->setReadOnly(true);
  info->setLocked(true);
  info->setHidden(true);
  EXPECT_EQ(observer.notified, 4);
  EXPECT_EQ(info->getDescription(), "text");
  EXPECT_EQ(info->getGroup(), nullptr);
}

TEST(AvAttributeTest, CopiesCarryValueDefaultAndRangeButFreshMetadata) {
  AvObject owner;
  IntAttribute* original = owner.createIntAttribute("n", 5, true, "grp", 7, true);
  original->setDefaultValue(2);
  original->setMin(1);
  original->setMax(8);

  // The copy has no owner, so the test must delete it; the attribute it was made from still
  // belongs to owner.
  AvAttribute* copied = original->copy();
  auto* copy = dynamic_cast<IntAttribute*>(copied);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->getName(), "n");
  EXPECT_EQ(copy->getValue(), 5);
  EXPECT_EQ(copy->getDefaultValue(), 2);
  EXPECT_EQ(copy->getMin(), 1);
  EXPECT_EQ(copy->getMax(), 8);
  EXPECT_EQ(copy->getObject(), nullptr);
  EXPECT_TRUE(copy->getObservers().empty());
  // Priority 7, the read-only flag and the group grp were set on the source and aren't carried
  // over, nor is the owner's registration as an observer.
  EXPECT_EQ(copy->getAttributeInfo()->getPriority(), 0);
  EXPECT_FALSE(copy->getAttributeInfo()->getReadOnly());
  EXPECT_EQ(copy->getAttributeInfo()->getGroup(), nullptr);
  delete copied;
}

TEST(AvAttributeTest, EveryTypeCopiesItsOwnKind) {
  DoubleAttribute d("d", 0.5, 0.0, 1.0);
  d.setDefaultValue(0.25);
  StringAttribute s("s", "a");
  s.setValidValues({"a", "b"});
  Vec3Attribute v("v");
  v.setValue(GmVec(1, 2, 3));
  MatrixAttribute m("m");
  GmMat value;
  value.setData(3, 1, 4);
  m.setValue(value);
  BoolAttribute b("b", true);
  ActionAttribute a("go");

  // copy() returns a raw pointer to a new attribute, so unique_ptr takes ownership. The casts
  // below prove that each copy has its source's type and not just the base part.
  std::unique_ptr<AvAttribute> dc(d.copy()), sc(s.copy()), vc(v.copy()), mc(m.copy()),
      bc(b.copy()), ac(a.copy());
  auto* dcopy = dynamic_cast<DoubleAttribute*>(dc.get());
  ASSERT_NE(dcopy, nullptr);
  EXPECT_EQ(dcopy->getValue(), 0.5);
  EXPECT_EQ(dcopy->getDefaultValue(), 0.25);
  EXPECT_EQ(dcopy->getMax(), 1.0);
  ASSERT_NE(dynamic_cast<StringAttribute*>(sc.get()), nullptr);
  EXPECT_EQ(dynamic_cast<StringAttribute*>(sc.get())->getValidValues(), s.getValidValues());
  ASSERT_NE(dynamic_cast<Vec3Attribute*>(vc.get()), nullptr);
  EXPECT_EQ(dynamic_cast<Vec3Attribute*>(vc.get())->getValue(), GmVec(1, 2, 3));
  ASSERT_NE(dynamic_cast<MatrixAttribute*>(mc.get()), nullptr);
  EXPECT_EQ(dynamic_cast<MatrixAttribute*>(mc.get())->getValue(), value);
  ASSERT_NE(dynamic_cast<BoolAttribute*>(bc.get()), nullptr);
  EXPECT_TRUE(dynamic_cast<BoolAttribute*>(bc.get())->getValue());
  ASSERT_NE(dynamic_cast<ActionAttribute*>(ac.get()), nullptr);
  EXPECT_EQ(ac->getName(), "");  // an action's copy starts unnamed
  // The base class returns null instead of a copy, so code that copies an attribute of unknown
  // type has to check the result.
  EXPECT_EQ(AvAttribute("base").copy(), nullptr);
}

}  // namespace
