// The scene's world-state service: its protocol manager's life with the enable switch, and the
// "dvx" texts it is handed, from the command line and from the bus.
#include "net/av_dvx_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/av_command_manager.h"
#include "gm/bool_attribute.h"
#include "net/av_parlo_manager.h"
#include "net/dvx_impl.h"
#include "net/parlo_fake_transport.h"
#include "net/parlo_qxu.h"
#include "parlo_test_support.h"
#include "scene/av_scene.h"
#include "scene/av_service_manager.h"

namespace {

// Checks the scene's DVX service from two sides: switching it on and off while looking at the
// manager it holds, and sending it command texts through a subclass that records them. The fixture
// makes a new scene for each test and takes the service from it. This callback is there to be
// registered, so that a test can see whether a registration survives.
std::optional<DVX::Error> provideOne(const std::string&, const std::string&, int* value, void*) {
  *value = 1;
  return std::nullopt;
}

// Records what reaches processCommand, then does what the service does.
struct RecordingDvx : AvDVXManager {
  void processCommand(const std::string& text) override {
    texts.push_back(text);
    // The base class still handles the text, so the test sees the real effect as well as the
    // record.
    AvDVXManager::processCommand(text);
  }
  std::vector<std::string> texts;
};

class DvxServiceTest : public testing::Test {
 protected:
  DvxServiceTest() {
    AvScene::destroyScene();
    scene = AvScene::getScene();
    service = scene->getDVXManager();
  }
  ~DvxServiceTest() override { AvScene::destroyScene(); }
  // Asks the service on each call, because enabling replaces the manager and a kept pointer would
  // go stale. The result is null while the service is disabled.
  DVX::DVX_Impl* impl() const { return dynamic_cast<DVX::DVX_Impl*>(service->getManager()); }

  AvScene* scene = nullptr;
  AvDVXManager* service = nullptr;
};

TEST_F(DvxServiceTest, EnablingMakesOneFreshManagerNamedAvatera) {
  ASSERT_NE(service, nullptr);
  EXPECT_EQ(scene->getServiceManager()->getService("Data View Exchange"), service);
  EXPECT_EQ(scene->getSlotService(AvSceneSlot::DVXManager), service);
  EXPECT_FALSE(service->isEnable());
  EXPECT_EQ(service->getManager(), nullptr);
  // Disabled, the operations do nothing.
  EXPECT_EQ(service->init("X"), 0);
  EXPECT_EQ(service->shutdown(), 0);
  service->broadcastUpdate();
  EXPECT_EQ(service->getManager(), nullptr);

  // Switches through the attribute first and the setter later, so both routes are covered.
  auto* enable = dynamic_cast<BoolAttribute*>(service->getAttribute("enable"));
  ASSERT_NE(enable, nullptr);
  enable->setValue(true);
  EXPECT_TRUE(service->isEnable());
  ASSERT_NE(impl(), nullptr);
  EXPECT_EQ(impl()->processName(), "AVATERA");
  // One registration in the first manager, so that the count of 0 after enabling again proves a
  // new one was made.
  impl()->registerIntAttribute("o", "a", &provideOne, nullptr);

  // Enabling again replaces it: what the old one held is gone.
  service->setEnable(true);
  ASSERT_NE(impl(), nullptr);
  EXPECT_EQ(impl()->processName(), "AVATERA");
  EXPECT_EQ(impl()->registrationCount(), 0u);
  // On an enabled service init renames the process; the same call while disabled also returned 0
  // but made no manager.
  EXPECT_EQ(service->init("other"), 0);
  EXPECT_EQ(impl()->processName(), "other");

  enable->setValue(false);
  EXPECT_FALSE(service->isEnable());
  EXPECT_EQ(service->getManager(), nullptr);
}

TEST_F(DvxServiceTest, DvxTextsChangeNothing) {
  RecordingDvx spy;
  spy.setEnable(true);
  auto* manager = dynamic_cast<DVX::DVX_Impl*>(spy.getManager());
  ASSERT_NE(manager, nullptr);
  manager->registerIntAttribute("o", "a", &provideOne, nullptr);
  scene->setDVXManager(&spy, &spy);
  EXPECT_EQ(scene->getCommandManager()->execute("dvx subscribe-attribute-value o a 50"), 0);

  // From the bus, as the message service runs it.
  parlo::FakeBroker broker("dvxservice", "7003");
  ScopedEnvironment server("PARLO_SERVER", "dvxservice"), port("PARLO_PORT", "7003");
  // Installed before setEnable, which is where the connection is made.
  const parlo::TransportFactory previous = parlo::setTransportFactory(broker.factory());
  AvParloManager* parlo = scene->getParloManager();
  parlo->setServer("dvxservice");
  parlo->setPort("7003");
  parlo->setEnable(true);
  ASSERT_TRUE(parlo->isEnable());
  // The body carries '+' for each space; the recorded text below has the spaces back.
  broker.publish("DEFAULT_SCOPE", "dvx query-attribute-value+o+a",
                 {{"MARTEN_SCOPE", "DEFAULT_SCOPE"}, {"MESSAGE_PREFIX", "dvx"}});
  ASSERT_TRUE(broker.drain());
  EXPECT_EQ(parlo->poll(), 0);
  spy.broadcastUpdate();
  // Both routes strip the leading "dvx" before the service gets the text.
  EXPECT_EQ(spy.texts, (std::vector<std::string>{"subscribe-attribute-value o a 50",
                                                 "query-attribute-value o a"}));
  EXPECT_EQ(manager->providerEntryCount(), 0u);
  EXPECT_EQ(broker.published().size(), 1u);  // only the peer's own message
  // Gives the scene its own service back before the spy goes out of scope, since the fixture
  // destroys the scene after that.
  scene->setDVXManager(service, service);
  qxu_close();
  qxu_set_callback(nullptr, nullptr);
  // The factory belongs to the local broker, so the client is closed and the previous factory
  // restored while the broker still exists.
  parlo::setTransportFactory(previous);
}

}  // namespace
