/*
 * Checks reference counting with an object whose destructor increments an outside counter, so that
 * deletion can be observed after the object is gone.
 */
#include "gm/gm_shared_class.h"

#include <gtest/gtest.h>

namespace {

struct Counted : GmSharedClass {
  explicit Counted(int* deaths) : deaths(deaths) {}
  ~Counted() override { ++*deaths; }
  int* deaths;
};

}  // namespace

TEST(GmSharedClass, LastUnrefDeletesThroughTheVirtualDestructor) {
  int deaths = 0;
  Counted* c = new Counted(&deaths);
  EXPECT_EQ(c->getref(), 0);
  c->ref();
  c->ref();
  EXPECT_EQ(c->getref(), 2);
  c->unref();
  EXPECT_EQ(deaths, 0);
  GmSharedClass* base = c;
  base->unref();
  EXPECT_EQ(deaths, 1);
}

TEST(GmSharedClass, UnrefOfUnheldObjectDoesNothing) {
  int deaths = 0;
  Counted c(&deaths);
  // The object is on the stack, so an unref that deleted at count zero would free memory that was
  // not allocated with new.
  c.unref();
  EXPECT_EQ(c.getref(), 0);
  EXPECT_EQ(deaths, 0);
  // A copy is a new, unshared object.
  c.ref();
  Counted copy(c);
  EXPECT_EQ(copy.getref(), 0);
}
