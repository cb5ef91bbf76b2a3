#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <memory>
#include <string>

#include "scene/av_pawn_collision.h"
#include "scene/av_scene.h"
#include "skeleton/av_transform_obj_interface.h"
#include "world/av_geom_object.h"
#include "world/ode_collision_space.h"

namespace {

// A registry of shapes by name, standing in for the collision service.
class FakeRegistry : public AvPawnCollision {
 public:
  AvGeomObject* createGeometry(const std::string& name, const std::string& type, const GmVec& size,
                               const GmVec& from, const GmVec& to) override {
    shapes[name].reset(createGeomObject(type, size, from, to));
    return shapes[name].get();
  }
  AvGeomObject* getGeometry(const std::string& name) override {
    auto it = shapes.find(name);
    return it == shapes.end() ? nullptr : it->second.get();
  }
  void removeGeometry(const std::string& name) override { shapes.erase(name); }
  bool renameGeometry(const std::string&, const std::string&) override { return false; }
  std::string getGeometryType(AvGeomObject* geometry) override { return geometry->geomType(); }
  void setGeometrySize(AvGeomObject* geometry, const GmVec& size) override {
    geometry->setGeomSize(size);
  }
  void attachGeometry(AvGeomObject* geometry, AvTransformObjInterface* owner) override {
    geometry->attachToObj(owner);
  }
  std::map<std::string, std::unique_ptr<AvGeomObject>> shapes;
};

// Something a shape can be attached to and moved with.
class Holder : public AvTransformObjInterface {
 public:
  const AvTransform& getGlobalTransform() override { return transform; }
  void setGlobalTransform(const AvTransform& t) override { transform = t; }
  AvTransform transform;
};

class ODECollisionSpaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AvScene::destroyScene();
    scene = AvScene::getScene();
    previous = scene->getPawnCollision();
    scene->setPawnCollision(&registry);
  }
  void TearDown() override {
    scene->setPawnCollision(previous);
    AvScene::destroyScene();
  }
  AvGeomObject* sphereAt(const std::string& name, Holder& holder, const GmVec& where) {
    AvGeomObject* shape = registry.createGeometry(name, "sphere", GmVec(1, 1, 1), GmVec(), GmVec());
    holder.transform.translation = where;
    shape->attachToObj(&holder);
    return shape;
  }

  AvScene* scene = nullptr;
  AvPawnCollision* previous = nullptr;
  FakeRegistry registry;
};

TEST_F(ODECollisionSpaceTest, PairsFollowTheShapesWhereTheyAreNow) {
  Holder a, b;
  sphereAt("a", a, GmVec(0, 0, 0));
  sphereAt("b", b, GmVec(10, 0, 0));
  registry.createGeometry("ghost", "null", GmVec(1, 1, 1), GmVec(), GmVec());
  ODECollisionSpace space;
  for (const char* name : {"a", "b", "ghost", "unknown"}) space.addObject(name);
  EXPECT_EQ(space.getMembers().size(), 3u);
  EXPECT_FALSE(space.hasTwin("ghost"));
  EXPECT_TRUE(space.getPotentialCollisionPairs().empty());

  // Moved through the object it is attached to, b now meets a.
  b.transform.translation = GmVec(1.5f, 0, 0);
  const auto& pairs = space.getPotentialCollisionPairs();
  ASSERT_EQ(pairs.size(), 1u);
  const std::set<std::string> names = {pairs[0].first, pairs[0].second};
  EXPECT_EQ(names, (std::set<std::string>{"a", "b"}));

  // Added again, a name keeps one twin; removed, it is in no pair.
  space.addObject("a");
  EXPECT_EQ(space.getPotentialCollisionPairs().size(), 1u);
  space.removeObject("a");
  EXPECT_TRUE(space.getPotentialCollisionPairs().empty());
  EXPECT_FALSE(space.hasTwin("a"));

  // The list reuses the entries of the longer one before it: back, the pair has its names.
  space.addObject("a");
  const auto& again = space.getPotentialCollisionPairs();
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ((std::set<std::string>{again[0].first, again[0].second}), (std::set<std::string>{"a", "b"}));
}

TEST_F(ODECollisionSpaceTest, MembersTouchWhereTheyAreNowAndAtTheirPresentSize) {
  Holder a, b;
  AvGeomObject* first = sphereAt("a", a, GmVec(0, 0, 0));
  sphereAt("b", b, GmVec(1.5f, 0, 0));
  registry.createGeometry("ghost", "null", GmVec(1, 1, 1), GmVec(), GmVec());
  ODECollisionSpace space;
  for (const char* name : {"a", "b", "ghost"}) space.addObject(name);
  ASSERT_EQ(space.getPotentialCollisionPairs().size(), 1u);

  ContactPoint contact;
  ASSERT_TRUE(space.collideMembers("a", "b", contact));
  // Two unit spheres 1.5 apart: 0.5 deep, the normal along the line between them.
  EXPECT_NEAR(contact.depth, 0.5f, 1e-5f);
  EXPECT_NEAR(std::fabs(contact.normal.x), 1.0f, 1e-5f);
  // Without a twin, or with itself, nothing touches.
  contact = ContactPoint();
  EXPECT_FALSE(space.collideMembers("a", "ghost", contact));
  EXPECT_FALSE(space.collideMembers("a", "a", contact));
  EXPECT_FALSE(space.collideMembers("a", "nobody", contact));
  EXPECT_EQ(contact.depth, 0.0f);

  // Moved apart after the broad phase: the pair test sees where b is now.
  b.transform.translation = GmVec(3.0f, 0, 0);
  EXPECT_FALSE(space.collideMembers("a", "b", contact));
  // Grown, a reaches b again, in the broad phase and the pair test alike.
  first->setGeomSize(GmVec(2.5f, 2.5f, 2.5f));
  EXPECT_EQ(space.getPotentialCollisionPairs().size(), 1u);
  ASSERT_TRUE(space.collideMembers("b", "a", contact));
  EXPECT_NEAR(contact.depth, 0.5f, 1e-5f);
}

}  // namespace
