// Sequences of commands against one scene over several frames, with host callbacks that call
// the engine back: characters and pawns made, played on and removed, motions and their events
// removed while in use, re-initialisation and reset. One input line is one step:
//   @f                      one frame (0.1 s later)
//   @play <char> <motion>   a motion controller on the character's motion scheduler
//   @rm <motion>            the motion taken out of the assets while it may be playing
//   @cb <kind> <command>    the listener runs the command once, at the next callback of that
//                           kind (create, delete, changed, pawn, channel)
//   anything else           a text command
#include <cstring>
#include <string>
#include <vector>

#include "commands/av_command_manager.h"
#include "controllers/me_ct_scheduler2.h"
#include "fuzz_support.h"
#include "gm/gm_quat.h"
#include "scene/av_basic_handler.h"
#include "scene/av_character.h"
#include "scene/av_character_listener.h"
#include "scene/av_event_manager.h"
#include "scene_fuzz_support.h"
#include "skeleton/av_asset_manager.h"
#include "skeleton/av_motion.h"
#include "synthesis/me_ct_motion.h"

namespace {

const char* const kRig =
    "skeleton\n"
    "root base\n"
    "{ offset 0 90 0\n"
    "  channel XPos 0 free\n  channel YPos 0 free\n  channel ZPos 0 free\n  channel Quat\n"
    "  joint arm { offset 0 10 0 channel Quat\n"
    "    joint hand { offset 0 20 0 channel Quat }\n"
    "  }\n"
    "}\n";

// Limits that keep one input to a few milliseconds.
constexpr size_t kMaxSteps = 256;
constexpr int kMaxFrames = 40;

struct Pending {
  std::string kind;
  std::string command;
};

class ReentrantListener : public AvCharacterListener {
 public:
  std::vector<Pending> pending;

  void OnCharacterCreate(const std::string&, const std::string&) override { fire("create"); }
  void OnCharacterDelete(const std::string&) override { fire("delete"); }
  void OnCharacterChanged(const std::string&) override { fire("changed"); }
  void OnPawnCreate(const std::string&) override { fire("pawn"); }
  void OnChannel(const std::string&, const std::string&, float) override { fire("channel"); }

 private:
  void fire(const char* kind) {
    for (size_t i = 0; i < pending.size(); ++i) {
      if (pending[i].kind != kind) continue;
      const std::string command = pending[i].command;
      pending.erase(pending.begin() + long(i));
      if (AvScene* scene = AvScene::peekScene())
        if (AvCommandManager* commands = scene->getCommandManager())
          commands->execute(command.c_str());
      return;
    }
  }
};

AvMotion* makeMotion(const std::string& name) {
  SkChannelArray layout;
  layout.add("base", SkChannel::XPos);
  layout.add("base", SkChannel::Quat);
  layout.add("arm", SkChannel::Quat);
  layout.count_floats();
  auto* motion = new AvMotion;
  motion->setName(name);
  motion->init(layout);
  for (int f = 0; f < 4; f++) {
    motion->insert_frame(f, 0.1f * float(f));
    float* p = motion->posture(f);
    p[0] = float(f);
    const GmQuat q(GmVec(0, 0, 1), 0.1f * float(f));
    p[1] = p[5] = q.w;
    p[2] = p[6] = q.x;
    p[3] = p[7] = q.y;
    p[4] = p[8] = q.z;
  }
  return motion;
}

// What every scene of a run starts with, after the first and after each reset.
void prepare(AvScene* scene, ReentrantListener& listener) {
  scene->setCharacterListener(&listener);
  AvAssetManager* assets = scene->getAssetManager();
  if (assets && !assets->getSkeleton("rig.sk"))
    assets->load_skeleton(kRig, int(std::strlen(kRig)), "rig.sk");
  if (assets && !assets->getMotion("wave")) assets->addMotion(makeMotion("wave"));
  if (AvEventManager* events = scene->getEventManager())
    if (!events->getEventHandler("run")) {
      auto* handler = new AvBasicHandler;
      handler->setAction("$1");
      events->adoptEventHandler("run", handler);
    }
}

void play(AvScene* scene, const std::string& characterName, const std::string& motionName) {
  AvCharacter* character = scene->getCharacter(characterName);
  AvAssetManager* assets = scene->getAssetManager();
  AvMotion* motion = assets ? assets->getMotion(motionName) : nullptr;
  if (!character || !motion || !character->getMotionScheduler()) return;
  auto* controller = new MeCtMotion;
  controller->ref();
  if (controller->init(motion, character))
    character->getMotionScheduler()->schedule(controller, scene->getSimulationTime(),
                                              MeCtScheduler2::BlendKey{0.0f, 1.0f},
                                              MeCtScheduler2::BlendKey{0.5f, 0.0f});
  controller->unref();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  installFuzzLayers();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = fuzzText(data, size);
  ReentrantListener listener;
  AvScene::destroyScene();
  double time = 0.0;
  int frames = 0;
  size_t steps = 0;
  size_t start = 0;
  while (start <= text.size() && steps++ < kMaxSteps) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;

    AvScene* scene = AvScene::getScene();
    prepare(scene, listener);
    if (line == "@f") {
      if (frames++ >= kMaxFrames) continue;
      time += 0.1;
      scene->getSimulationManager()->setTime(time);
      scene->update();
    } else if (line.compare(0, 6, "@play ") == 0) {
      const std::string rest = line.substr(6);
      const size_t space = rest.find(' ');
      if (space != std::string::npos) play(scene, rest.substr(0, space), rest.substr(space + 1));
    } else if (line.compare(0, 4, "@rm ") == 0) {
      if (AvAssetManager* assets = scene->getAssetManager())
        if (AvMotion* motion = assets->getMotion(line.substr(4))) assets->removeMotion(motion);
    } else if (line.compare(0, 4, "@cb ") == 0) {
      const std::string rest = line.substr(4);
      const size_t space = rest.find(' ');
      if (space != std::string::npos && listener.pending.size() < 16)
        listener.pending.push_back({rest.substr(0, space), rest.substr(space + 1)});
    } else if (AvCommandManager* commands = scene->getCommandManager()) {
      commands->execute(line.c_str());
    }
  }
  // The listener is this call's: no scene may keep it.
  if (AvScene* scene = AvScene::peekScene()) scene->setCharacterListener(nullptr);
  AvScene::destroyScene();
  return 0;
}
