#include "scene/gm_camera.h"

#include <gtest/gtest.h>

#include "gm/double_attribute.h"
#include "gm/gm_quat.h"
#include "pawn_test_support.h"

namespace {

using CameraTest = PawnSceneTest;

void expectVec(const GmVec& actual, float x, float y, float z, float tolerance = 1e-5f) {
  EXPECT_NEAR(actual.x, x, tolerance);
  EXPECT_NEAR(actual.y, y, tolerance);
  EXPECT_NEAR(actual.z, z, tolerance);
}

// The camera looks down its own -z axis: the pawn's orientation must turn that axis towards
// the point looked at.
void expectLooksAtCenter(GmCamera& camera) {
  const GmVec forward = GmVec(0.0f, 0.0f, -1.0f) * camera.getOrientation();
  GmVec expected = camera.getCenter() - camera.getEye();
  expected.normalize();
  expectVec(forward, expected.x, expected.y, expected.z, 1e-4f);
}

TEST_F(CameraTest, ANewCameraHasTheDefaultViewAndAnInvisiblePawnAtItsEye) {
  GmCamera* camera = scene->createCamera("cam");
  ASSERT_NE(camera, nullptr);
  expectVec(camera->getEye(), 0, 0, 2);
  expectVec(camera->getCenter(), 0, 0, 0);
  expectVec(camera->getUpVector(), 0, 1, 0);
  EXPECT_FLOAT_EQ(camera->getFov(), 1.0471976f);
  EXPECT_FLOAT_EQ(camera->getNearPlane(), 1.0f);
  EXPECT_FLOAT_EQ(camera->getFarPlane(), 10000.0f);
  EXPECT_FLOAT_EQ(camera->getAspectRatio(), 1.0f);
  EXPECT_FLOAT_EQ(camera->getScale(), 1.0f);
  EXPECT_FALSE(camera->getBoolAttribute("visible"));
  expectVec(camera->getPosition(), 0, 0, 2);
  EXPECT_DOUBLE_EQ(camera->getDoubleAttribute("far"), 10000.0);
  EXPECT_DOUBLE_EQ(camera->getDoubleAttribute("posZ"), 2.0);
  expectLooksAtCenter(*camera);
}

TEST_F(CameraTest, ResetPutsTheEyeAboveAndBehindTheOrigin) {
  GmCamera* camera = scene->createCamera("cam");
  camera->setFov(0.5f);
  camera->reset();
  expectVec(camera->getEye(), 0, 166, 185);
  expectVec(camera->getCenter(), 0, 92, 0);
  EXPECT_FLOAT_EQ(camera->getFov(), 1.0471976f);
  expectVec(camera->getPosition(), 0, 166, 185);
  expectLooksAtCenter(*camera);
}

TEST_F(CameraTest, SettersMoveThePawnAndMirrorTheAttributes) {
  GmCamera* camera = scene->createCamera("cam");
  camera->setEye(300.0f, 40.0f, -20.0f);
  camera->setCenter(10.0f, 20.0f, 30.0f);
  expectVec(camera->getPosition(), 300, 40, -20);
  EXPECT_DOUBLE_EQ(camera->getDoubleAttribute("posX"), 300.0);
  EXPECT_DOUBLE_EQ(camera->getDoubleAttribute("centerZ"), 30.0);
  expectLooksAtCenter(*camera);
  camera->setAspectRatio(1.5f);
  EXPECT_DOUBLE_EQ(camera->getDoubleAttribute("aspectRatio"), 1.5);
}

TEST_F(CameraTest, AttributesDriveTheCameraExceptRotationsAndUp) {
  GmCamera* camera = scene->createCamera("cam");
  camera->setDoubleAttribute("centerY", 5.0);
  expectVec(camera->getCenter(), 0, 5, 0);
  expectLooksAtCenter(*camera);
  camera->setDoubleAttribute("posX", 7.0);
  expectVec(camera->getEye(), 7, 0, 2);
  expectVec(camera->getPosition(), 7, 0, 2);
  camera->setDoubleAttribute("fov", 0.25);
  EXPECT_FLOAT_EQ(camera->getFov(), 0.25f);
  camera->setDoubleAttribute("scale", 3.0);
  EXPECT_FLOAT_EQ(camera->getScale(), 3.0f);

  camera->setDoubleAttribute("rotX", 45.0);
  expectVec(camera->getEye(), 7, 0, 2);
  expectVec(camera->getCenter(), 0, 5, 0);
  camera->setVec3Attribute("up", 1.0f, 0.0f, 0.0f);
  expectVec(camera->getUpVector(), 0, 1, 0);
}

// A saved scene re-creates every attribute of the objects it rebuilds; the camera and its pawn
// must keep mirroring into the new attributes instead of the deleted ones.
TEST_F(CameraTest, ReplacedAttributesAreTheOnesMirrored) {
  GmCamera* camera = scene->createCamera("cam");
  for (const char* name : {"posX", "rotY", "centerX", "fov"})
    camera->createDoubleAttribute(name, -1.0, true, "Basic", 1, false, false, false, "");
  camera->setEye(4.0f, 5.0f, 6.0f);
  camera->setCenter(7.0f, 0.0f, 0.0f);
  camera->setFov(0.5f);
  EXPECT_DOUBLE_EQ(camera->getDoubleAttribute("posX"), 4.0);
  EXPECT_DOUBLE_EQ(camera->getDoubleAttribute("centerX"), 7.0);
  EXPECT_DOUBLE_EQ(camera->getDoubleAttribute("fov"), 0.5);
  step(1.0);
  EXPECT_NEAR(camera->getDoubleAttribute("rotY"), camera->getHPR().x, 1e-4);
  EXPECT_DOUBLE_EQ(camera->getDoubleAttribute("posX"), 4.0);
}

}  // namespace
