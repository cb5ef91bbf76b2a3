/*
 * Tests the camera both as a pawn in a scene and as a free-standing object. The scene tests check
 * that eye, center and lens values stay in step with the pawn's position, orientation and
 * attributes, whichever side is changed. The others cover framing a box, rays and pans, the text
 * form, and the trackball and event helpers. Tests that feed in unusable values also capture the
 * log, as a refusal must leave a message.
 */
#include "scene/gm_camera.h"

#include <gtest/gtest.h>

#include <cmath>

#include "gm/av_test_log_capture.h"
#include "gm/double_attribute.h"
#include "gm/gm_box.h"
#include "gm/gm_event.h"
#include "gm/gm_input.h"
#include "gm/gm_output.h"
#include "gm/gm_string.h"
#include "gm/gm_trackball.h"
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
  // Turns the local viewing axis into world space by the pawn's orientation.
  const GmVec forward = GmVec(0.0f, 0.0f, -1.0f) * camera.getOrientation();
  GmVec expected = camera.getCenter() - camera.getEye();
  // Eye and center must differ, or there is no direction to compare with.
  expected.normalize();
  expectVec(forward, expected.x, expected.y, expected.z, 1e-4f);
}

TEST_F(CameraTest, ANewCameraHasTheDefaultViewAndAnInvisiblePawnAtItsEye) {
  GmCamera* camera = scene->createCamera("cam");
  ASSERT_NE(camera, nullptr);
  expectVec(camera->getEye(), 0, 0, 2);
  expectVec(camera->getCenter(), 0, 0, 0);
  expectVec(camera->getUpVector(), 0, 1, 0);
  // A third of pi, that is 60 degrees in radians.
  EXPECT_FLOAT_EQ(camera->getFov(), 1.0471976f);
  EXPECT_FLOAT_EQ(camera->getNearPlane(), 1.0f);
  EXPECT_FLOAT_EQ(camera->getFarPlane(), 10000.0f);
  EXPECT_FLOAT_EQ(camera->getAspectRatio(), 1.0f);
  EXPECT_FLOAT_EQ(camera->getScale(), 1.0f);
  EXPECT_FALSE(camera->getBoolAttribute("visible"));
  // The pawn stands at the eye from the start, before any setter has run.
  expectVec(camera->getPosition(), 0, 0, 2);
  EXPECT_DOUBLE_EQ(camera->getDoubleAttribute("far"), 10000.0);
  EXPECT_DOUBLE_EQ(camera->getDoubleAttribute("posZ"), 2.0);
  expectLooksAtCenter(*camera);
}

TEST_F(CameraTest, ResetPutsTheEyeAboveAndBehindTheOrigin) {
  GmCamera* camera = scene->createCamera("cam");
  // Moved off the default first, so that the check below shows reset restoring it.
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
  // The attribute follows a change made through the setter; the opposite direction has its own
  // test.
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
  // Only x changes: the eye keeps its y and z, and the pawn moves with it.
  camera->setDoubleAttribute("posX", 7.0);
  expectVec(camera->getEye(), 7, 0, 2);
  expectVec(camera->getPosition(), 7, 0, 2);
  camera->setDoubleAttribute("fov", 0.25);
  EXPECT_FLOAT_EQ(camera->getFov(), 0.25f);
  camera->setDoubleAttribute("scale", 3.0);
  EXPECT_FLOAT_EQ(camera->getScale(), 3.0f);

  // Rotation follows from eye and center, so writing it moves neither of them.
  camera->setDoubleAttribute("rotX", 45.0);
  expectVec(camera->getEye(), 7, 0, 2);
  expectVec(camera->getCenter(), 0, 5, 0);
  // The up vector likewise keeps its value when the attribute is written.
  camera->setVec3Attribute("up", 1.0f, 0.0f, 0.0f);
  expectVec(camera->getUpVector(), 0, 1, 0);
}

// A saved scene re-creates every attribute of the objects it rebuilds; the camera and its pawn
// must keep mirroring into the new attributes instead of the deleted ones.
TEST_F(CameraTest, ReplacedAttributesAreTheOnesMirrored) {
  GmCamera* camera = scene->createCamera("cam");
  // Each new attribute starts at -1, a value that would remain visible if the camera still wrote
  // to the old one.
  for (const char* name : {"posX", "rotY", "centerX", "fov"})
    camera->createDoubleAttribute(name, -1.0, true, "Basic", 1, false, false, false, "");
  camera->setEye(4.0f, 5.0f, 6.0f);
  camera->setCenter(7.0f, 0.0f, 0.0f);
  camera->setFov(0.5f);
  EXPECT_DOUBLE_EQ(camera->getDoubleAttribute("posX"), 4.0);
  EXPECT_DOUBLE_EQ(camera->getDoubleAttribute("centerX"), 7.0);
  EXPECT_DOUBLE_EQ(camera->getDoubleAttribute("fov"), 0.5);
  // The rotation attribute is compared after a scene step, and the step must leave the position as
  // set.
  step(1.0);
  EXPECT_NEAR(camera->getDoubleAttribute("rotY"), camera->getHPR().x, 1e-4);
  EXPECT_DOUBLE_EQ(camera->getDoubleAttribute("posX"), 4.0);
}

}  // namespace

TEST_F(CameraTest, ViewAllFramesABoxAndRaysPassThroughTheView) {
  GmCamera camera;
  // At 90 degrees a half height of 1 just fills the view from a distance of 1. The box's front
  // face is at z = 1, which puts the eye at z = 2.
  camera.view_all(GmBox(GmVec(-1, -1, -1), GmVec(1, 1, 1)), float(M_PI / 2));
  expectVec(camera.getEye(), 0, 0, 2);
  expectVec(camera.getCenter(), 0, 0, 0);
  // A field of view that frames nothing leaves the camera as it was.
  for (float fovy : {0.0f, float(M_PI), std::nanf("")}) {
    // A new capture for each value, so that each refusal has to log a message of its own.
    AvTestLogCapture refused;
    camera.view_all(GmBox(GmVec(-5, -5, -5), GmVec(5, 5, 5)), fovy);
    expectVec(camera.getEye(), 0, 0, 2);
    EXPECT_FALSE(refused.lines.empty());
  }

  GmVec p1, p2;
  camera.get_ray(0, 0, p1, p2);
  // Through the window's centre: along the line of sight, from the near plane on.
  EXPECT_NEAR(p1.x, 0.0f, 1e-4);
  EXPECT_NEAR(p1.y, 0.0f, 1e-4);
  // The ray runs towards smaller z, since the eye is at z = 2 looking at the origin.
  EXPECT_LT(p2.z, p1.z);
  // The ray ends on the far plane; the wide tolerance allows for float rounding over such a
  // length.
  EXPECT_NEAR((p2 - p1).norm(), camera.getFarPlane() - camera.getNearPlane(), 1e-1);

  // A camera with nothing to invert still gives a finite ray, and a pan moves by nothing.
  GmCamera broken;
  // A scale of zero flattens the view, so its matrix has no inverse.
  broken.setScale(0);
  AvTestLogCapture log;
  broken.get_ray(0.5f, 0.5f, p1, p2);
  EXPECT_TRUE(std::isfinite(p1.x) && std::isfinite(p2.z));
  broken.apply_translation_from_mouse_motion(0, 0, 0.5f, 0.5f);
  EXPECT_TRUE(std::isfinite(broken.getEye().x));
  EXPECT_FALSE(log.lines.empty());

  // Panning moves eye and center alike.
  GmCamera pan;
  // A drag to the right moves the camera to the left, so the scene follows the pointer.
  pan.apply_translation_from_mouse_motion(0, 0, 0.1f, 0);
  EXPECT_NEAR(pan.getEye().x - pan.getCenter().x, 0.0f, 1e-4);
  EXPECT_LT(pan.getEye().x, 0.0f);
}

TEST_F(CameraTest, TextFormRoundTripsAndLeavesAnUnknownWordToTheCaller) {
  GmCamera camera;
  camera.setEye(1, 2, 3);
  camera.setCenter(0.5f, -1, 0);
  camera.setFov(0.75f);
  camera.setScale(2);
  GmString text;
  GmOutput out(text);
  camera.write(out);
  // The extra word stands where the next attribute of an enclosing object would follow.
  const std::string written = std::string((const char*)text) + "unknown 5";
  GmInput in(written.c_str(), 0);
  GmCamera back;
  // Reading succeeds although an unknown word follows, and that word must still be next in the
  // input.
  ASSERT_TRUE(back.read(in));
  expectVec(back.getEye(), 1, 2, 3);
  expectVec(back.getCenter(), 0.5f, -1, 0);
  EXPECT_FLOAT_EQ(back.getFov(), 0.75f);
  EXPECT_FLOAT_EQ(back.getScale(), 2);
  GmString next;
  in.get_token(next);
  EXPECT_STREQ((const char*)next, "unknown");

  AvTestLogCapture log;
  // A word where the second coordinate belongs makes the read fail and log.
  GmInput garbage("eye 1 x 3", 0);
  EXPECT_FALSE(back.read(garbage));
  EXPECT_FALSE(log.lines.empty());
}

TEST_F(CameraTest, TrackballSpinsAboutTheAxisAcrossTheMotion) {
  GmQuat spin;
  // Without motion there is no axis to turn about, so the result must be the identity, with w
  // exactly 1.
  GmTrackball::get_spin_from_mouse_motion(0.3f, 0.3f, 0.3f, 0.3f, spin);
  EXPECT_EQ(spin.w, 1.0f);
  // A purely horizontal motion turns about the vertical axis alone; the sign of the turn is left
  // open.
  GmTrackball::get_spin_from_mouse_motion(0, 0, 0.1f, 0, spin);
  EXPECT_NEAR(spin.x, 0.0f, 1e-6);
  EXPECT_NEAR(spin.z, 0.0f, 1e-6);
  EXPECT_GT(std::fabs(spin.y), 0.0f);

  GmTrackball ball;
  GmQuat q;
  q.set(GmVec(0, 0, 1), 0.5f);
  ball.increment_rotation(q);
  ball.increment_rotation(q);
  // Two equal spins add up to q * q, while last_spin keeps just the latest one.
  EXPECT_NEAR(ball.rotation.w, (q * q).w, 1e-6);
  EXPECT_EQ(ball.last_spin.w, q.w);

  GmEvent e;
  // A number with no event name must still give printable text.
  e.type = 3;
  EXPECT_STREQ(e.type_name(), "undefined?!");
  e.type = GmEvent::EventDrag;
  EXPECT_TRUE(e.mouse_event());
}
