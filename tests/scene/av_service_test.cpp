/*
 * Checks services and scripts at three levels: the enable flag of one service, the registry of a
 * service manager, and the scene's before, update and after passes over both kinds. Recording
 * subclasses append a line per call to the shared g_calls, which a test clears before the part it
 * compares. Registries are handed addresses of test locals and own none of them, so what goes into
 * the shared scene has to come out before the test returns.
 */
#include "scene/av_service.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gm/bool_attribute.h"
#include "scene/av_script.h"
#include "scene/av_service_manager.h"
#include "scene/av_simulation_manager.h"
#include "scene_test_support.h"

namespace {

std::vector<std::string> g_calls;

class RecordingService : public AvService {
 public:
  explicit RecordingService(const std::string& name) { setName(name); }
  // Records first, then passes on to the base, which must be called for the flag to change.
  // Changes made through the attribute arrive here too, so they also show in g_calls.
  void setEnable(bool enable) override {
    g_calls.push_back(getName() + (enable ? " enable" : " disable"));
    AvService::setEnable(enable);
  }
  void beforeUpdate(double) override { g_calls.push_back("before " + getName()); }
  void update(double) override { g_calls.push_back("update " + getName()); }
  void afterUpdate(double) override { g_calls.push_back("after " + getName()); }
};

class RecordingScript : public AvScript {
 public:
  void beforeUpdate(double) override { g_calls.push_back("before script " + getName()); }
  void update(double t) override {
    g_calls.push_back("update script " + getName() + " " + std::to_string(int(t)));
  }
  void afterUpdate(double) override { g_calls.push_back("after script " + getName()); }
};

TEST(AvServiceTest, EnableAttributeDrivesSetEnableButNotTheOtherWay) {
  g_calls.clear();
  RecordingService service("physics");
  auto* attribute = dynamic_cast<BoolAttribute*>(service.getAttribute("enable"));
  ASSERT_NE(attribute, nullptr);
  EXPECT_FALSE(service.isEnable());
  service.setEnable(true);
  EXPECT_TRUE(service.isEnable());
  EXPECT_FALSE(attribute->getValue());

  // The attribute is still false, since the direct call above did not touch it. Setting it to
  // false again is no change of value, yet it reaches setEnable and switches the service off.
  service.setBoolAttribute("enable", false);
  EXPECT_FALSE(service.isEnable());
  EXPECT_EQ(g_calls, (std::vector<std::string>{"physics enable", "physics disable"}));
}

// The second steering is refused, so the count stays 2 and lookup still gives the first object.
// The capital D sorts ahead of the small s.
TEST(AvServiceManagerTest, KeepsTheFirstOfANameAndListsInByteOrder) {
  RecordingService steering("steering"), dvx("Data View Exchange"), other("steering");
  AvServiceManager manager;
  manager.addService(&steering);
  manager.addService(&dvx);
  manager.addService(&other);
  EXPECT_EQ(manager.getNumServices(), 2);
  EXPECT_EQ(manager.getService("steering"), &steering);
  EXPECT_EQ(manager.getServiceNames(),
            (std::vector<std::string>{"Data View Exchange", "steering"}));
  manager.removeService("steering");
  EXPECT_EQ(manager.getService("steering"), nullptr);
  manager.removeService("steering");
  EXPECT_EQ(manager.getNumServices(), 1);
}

TEST(AvServiceManagerTest, LogsDuplicatesAndUnknownNames) {
  // A manager created on its own still logs through the shared scene's listener. Destroying the
  // scene here gives the test a new one; destroying it again at the end drops the address of log
  // while that local still exists.
  AvScene::destroyScene();
  RecordingListener log;
  AvScene::getScene()->setCharacterListener(&log);
  RecordingService a("collision"), b("collision");
  AvServiceManager manager;
  manager.addService(&a);
  manager.addService(&b);
  manager.removeService("physics");
  EXPECT_EQ(manager.getService("physics"), nullptr);
  // The last line comes from getService, which logs an unknown name as well as returning null.
  EXPECT_EQ(log.lines, (std::vector<std::string>{
                           "Service named collision already exists. Service not added.\n",
                           "Service named physics does not exist. Service not removed.\n",
                           "Service named physics does not exist.\n"}));
  AvScene::destroyScene();
}

class ScenePassesTest : public SceneTest {};

TEST_F(ScenePassesTest, ScriptsThenServicesInByteOrderDisabledOnesOnlyUpdate) {
  AvScene* scene = AvScene::getScene();
  RecordingService steering("steering"), physics("physics"), collision("collision"),
      rigcast("Rigcast"), parlo("Parlo"), dvx("Data View Exchange");
  for (AvService* s : {&steering, &physics, &rigcast, &collision, &parlo, &dvx}) {
    scene->getServiceManager()->addService(s);
    // Services start disabled, so each is switched on. That adds enable lines to g_calls, which is
    // why it is cleared just before the passes.
    s->setEnable(true);
  }
  physics.setEnable(false);
  RecordingScript walk, idle;
  walk.setName("walk");
  idle.setName("idle");
  scene->addScript("b-walk", &walk);
  scene->addScript("a-idle", &idle);
  idle.setEnable(false);

  g_calls.clear();
  scene->beforeUpdateScriptsAndServices(3.0);
  scene->updateScriptsAndServices(3.0);
  scene->afterUpdateScriptsAndServices(3.0);
  // Names with capitals come first in byte order: Data View Exchange, Parlo, Rigcast, then
  // collision, physics, steering. The disabled physics and idle have an update line and no other.
  // Scripts are filed under their keys but traced by their own names.
  EXPECT_EQ(g_calls, (std::vector<std::string>{"before script walk",
                                               "before Data View Exchange",
                                               "before Parlo",
                                               "before Rigcast",
                                               "before collision",
                                               "before steering",
                                               "update script idle 3",
                                               "update script walk 3",
                                               "update Data View Exchange",
                                               "update Parlo",
                                               "update Rigcast",
                                               "update collision",
                                               "update physics",
                                               "update steering",
                                               "after script walk",
                                               "after Data View Exchange",
                                               "after Parlo",
                                               "after Rigcast",
                                               "after collision",
                                               "after steering"}));
  // The scene was given addresses of locals, so they are all taken out before they go out of
  // scope.
  for (const char* name :
       {"steering", "physics", "Rigcast", "collision", "Parlo", "Data View Exchange"})
    scene->getServiceManager()->removeService(name);
  scene->removeScript("b-walk");
  scene->removeScript("a-idle");
}

TEST_F(ScenePassesTest, ScriptRegistryUsesTheGivenNameAndOwnsNothing) {
  AvScene* scene = listenedScene();
  RecordingScript script;
  script.setName("ownName");
  scene->addScript("registered", &script);
  RecordingScript other;
  scene->addScript("registered", &other);
  EXPECT_TRUE(log.saw("Script with name registered already exists."));
  EXPECT_EQ(scene->getScript("registered"), &script);
  // Lookup goes by the key given to addScript; the script's own name means nothing to the
  // registry.
  EXPECT_EQ(scene->getScript("ownName"), nullptr);
  EXPECT_TRUE(log.saw("Script with name ownName does not exist."));
  EXPECT_EQ(scene->getScriptNames(), (std::vector<std::string>{"registered"}));
  scene->removeScript("registered");
  scene->removeScript("registered");
  EXPECT_EQ(scene->getNumScripts(), 0);
  // Removal deleted nothing: the script is still usable.
  script.setEnable(false);
  EXPECT_FALSE(script.isEnable());
}

// Scripts written in the interpreter add and remove scripts from their own hooks.
class RegistryEditingScript : public AvScript {
 public:
  RegistryEditingScript(AvScene* scene, const std::string& name) : _scene(scene) {
    setName(name);
  }
  void start() override { g_calls.push_back("start " + getName()); }
  void update(double) override {
    g_calls.push_back("update " + getName());
    // This may remove the very script that is running. Its members are still used afterwards,
    // which works because removeScript does not delete the script. Clearing both requests below
    // makes each edit happen once.
    if (!removes.empty()) _scene->removeScript(removes);
    if (adds) _scene->addScript(addName, adds);
    removes.clear();
    adds = nullptr;
  }
  std::string removes;
  AvScript* adds = nullptr;
  std::string addName;

 private:
  AvScene* _scene;
};

TEST_F(ScenePassesTest, ScriptsMayRemoveAndAddScriptsDuringAPass) {
  AvScene* scene = listenedScene();
  RegistryEditingScript first(scene, "first"), second(scene, "second"), late(scene, "late");
  scene->addScript("a", &first);
  scene->addScript("b", &second);
  first.removes = "a";
  second.removes = "b";
  second.adds = &late;
  second.addName = "c";
  g_calls.clear();
  scene->updateScriptsAndServices(1.0);
  // Each removed itself; the one added after the current name ran in the same pass.
  EXPECT_EQ(g_calls, (std::vector<std::string>{"update first", "update second", "update late"}));
  EXPECT_EQ(scene->getScriptNames(), (std::vector<std::string>{"c"}));

  // late made no request in its first pass. With this one it removes itself in the next update,
  // which leaves no local registered when the test ends.
  late.removes = "c";
  g_calls.clear();
  // Starting the simulation calls start() on late alone, the one script still registered.
  scene->getSimulationManager()->start();
  EXPECT_EQ(g_calls, (std::vector<std::string>{"start late"}));
  scene->updateScriptsAndServices(2.0);
  EXPECT_EQ(scene->getNumScripts(), 0);

  // A null script is refused with a log line, so the count stays 0.
  scene->addScript("null", nullptr);
  EXPECT_EQ(scene->getNumScripts(), 0);
  EXPECT_TRUE(log.saw("Script with name null is null. Script not added."));
}

}  // namespace
