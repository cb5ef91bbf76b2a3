// The skeleton-streaming service as scripts use it.
#include <gtest/gtest.h>

#include "net/av_rigcast_manager.h"
#include "python_test_support.h"
#include "scene/av_scene.h"

namespace {

using PythonRigcastTest = PythonTest;

// Sets the host from a script and reads it back by three routes, the getter, the 'host' attribute
// and the C++ manager, so a value kept on the Python side alone would fail. Setting the host must
// leave the service disabled.
TEST_F(PythonRigcastTest, ScriptsChooseTheHostOfTheService) {
  ASSERT_TRUE(
      run("rigcast = scene.getRigcastManager()\n"
          "rigcast.setHost('render-box')"));
  EXPECT_EQ(text("rigcast.getName()"), "Rigcast");
  EXPECT_EQ(text("rigcast.getHost()"), "render-box");
  EXPECT_EQ(text("rigcast.getAttribute('host').getValue()"), "render-box");
  EXPECT_EQ(integer("1 if isinstance(rigcast, AvService) else 0"), 1);
  EXPECT_EQ(integer("1 if rigcast.isEnable() else 0"), 0);
  AvRigcastManager* manager = AvScene::getScene()->getRigcastManager();
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(manager->getHost(), "render-box");
  run("rigcast = None");
}

}  // namespace
