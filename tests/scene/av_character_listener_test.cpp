/*
 * Checks that a character listener may override one operation and receive the other notifications
 * without effect, and that listeners of both kinds are destroyed completely when deleted through
 * an interface pointer. The helper classes report to the test through a list of strings and
 * through a flag of the test that their destructors set, since the object itself can no longer be
 * asked after its deletion.
 */
#include "scene/av_character_listener.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scene/avatera_listener.h"

namespace {

class VisemeOnly : public AvCharacterListener {
 public:
  explicit VisemeOnly(bool* destroyed) : _destroyed(destroyed) {}
  ~VisemeOnly() override { *_destroyed = true; }
  void OnViseme(const std::string& name, const std::string& viseme, float weight, float) override {
    seen.push_back(name + ":" + viseme + ":" + std::to_string(weight));
  }
  std::vector<std::string> seen;

 private:
  bool* _destroyed;
};

class HostListener : public AvateraListener {
 public:
  explicit HostListener(bool* destroyed) : _destroyed(destroyed) {}
  ~HostListener() override { *_destroyed = true; }

 private:
  bool* _destroyed;
};

TEST(AvCharacterListenerTest, OverridingOneOperationLeavesTheOthersSilent) {
  bool destroyed = false;
  VisemeOnly listener(&destroyed);
  AvCharacterListener& base = listener;
  base.OnCharacterCreate("brad", "AvCharacter");
  base.OnChannel("brad", "breathX", 0.5f);
  base.OnLogMessage("line\n");
  base.OnViseme("brad", "Ah", 1.0f, 0.0f);
  // std::to_string prints six decimals, so weight 1.0f is recorded as 1.000000.
  EXPECT_EQ(listener.seen, (std::vector<std::string>{"brad:Ah:1.000000"}));
}

TEST(AvCharacterListenerTest, ListenersDeletedThroughTheirInterfaceAreDestroyedCompletely) {
  bool sceneListenerGone = false, hostListenerGone = false;
  AvCharacterListener* sceneListener = new VisemeOnly(&sceneListenerGone);
  AvateraListener* hostListener = new HostListener(&hostListenerGone);
  delete sceneListener;
  delete hostListener;
  EXPECT_TRUE(sceneListenerGone);
  EXPECT_TRUE(hostListenerGone);
}

}  // namespace
