/*
 * Turns command lines into calls on the scene's motions, motion players, physics, terrain and
 * clock. Each handler takes its words from the argument buffer in the order of the command's
 * syntax, finds the object it works on through AvScene and passes the values on; nothing is kept
 * here between calls. Reading a word consumes it, so a later calc_num_tokens counts only what is
 * left. Failures that stop a handler give -1, while terrain and time also use 1 for a word they do
 * not know.
 */
#include "commands/av_motion_commands.h"

#include <string>

#include "commands/av_command_manager.h"
#include "commands/gm_arg_buffer.h"
#include "commands/gm_arg_number.h"
#include "controllers/me_controller_tree_root.h"
#include "gm/av_attribute.h"
#include "gm/double_attribute.h"
#include "gm/kcom_log.h"
#include "scene/av_character.h"
#include "scene/av_heightfield.h"
#include "scene/av_pawn_physics.h"
#include "scene/av_scene.h"
#include "scene/av_service.h"
#include "scene/av_simulation_manager.h"
#include "scene/time_regulator.h"
#include "skeleton/av_asset_manager.h"
#include "skeleton/av_motion.h"
#include "skeleton/av_motion_build.h"
#include "skeleton/av_skeleton.h"
#include "synthesis/me_ct_motion_player.h"

namespace {

// The character's motion player: the first of its top-level controllers that is one.
MeCtMotionPlayer* findMotionPlayer(AvCharacter* character) {
  // A null character and a character without a controller tree both end as null, the same answer
  // as a tree that holds no motion player.
  MeControllerTreeRoot* root = character ? character->ct_tree_root() : nullptr;
  if (!root) return nullptr;
  for (unsigned i = 0; i < root->countControllers(); i++)
    if (auto* player = dynamic_cast<MeCtMotionPlayer*>(root->controllerAt(i))) return player;
  return nullptr;
}

void logDeprecatedFps() {
  LOG("WARNING: fps/lockdt feature is deprecated");
  LOG("  - If you insist, be sure to set fps first, then lockdt...");
  LOG("  - Use 'time sleepfps <fps>' and 'time simfps <fps>' instead");
}

void logTimeHelp() {
  LOG("HELP: time");
  LOG("  help | fullhelp");
  LOG("  maxfps | fps <desired-max-fps>\t(DEPRECATED)");
  LOG("  lockdt [0|1]\t\t\t\t\t(DEPRECATED)");
  LOG("  perf [0|1 [<interval>]]");
  LOG("  speed <real-time-factor>");
  LOG("  sleepfps | simfps | evalfps <fps>");
  LOG("  sleepdt | simdt | evaldt <dt>");
  LOG("  pause | resume");
  LOG("  step [num-steps]");
  LOG("  perf [<interval>]");
  LOG("  print");
}

}  // namespace

// Looks up the skeleton first and the source motion second, so nothing is built or registered
// unless both exist.
int mirror_func(gmArgBuffer& args, AvCommandManager* /*manager*/) {
  const std::string from = args.read_token();
  const std::string to = args.read_token();
  const std::string skeletonName = args.read_token();
  if (from.empty() || skeletonName.empty()) {
    LOG("Usage: mirror <from> <to> <skeleton>");
    return -1;
  }
  AvAssetManager* assets = AvScene::getScene()->getAssetManager();
  // Without an asset manager the skeleton is null too, so the one check below covers both cases
  // and assets can be used untested after it.
  AvSkeleton* skeleton = assets ? assets->getSkeleton(skeletonName) : nullptr;
  if (!skeleton) {
    LOG("No skeleton named '%s' found. Cannot mirror motion %s.", skeletonName.c_str(),
        from.c_str());
    return -1;
  }
  AvMotion* source = assets->getMotion(from);
  if (!source) {
    LOG("No motion named '%s' found. Cannot mirror motion %s.", from.c_str(), from.c_str());
    return -1;
  }
  AvMotion* mirrored = buildMirrorMotion(*source, skeleton);
  if (!mirrored) return -1;
  // addMotion is given no name of its own, so the motion must carry its new name before it is
  // registered.
  mirrored->setName(to);
  // A motion replaced under that name stays alive: controllers may still be playing it.
  assets->addMotion(mirrored);
  return 0;
}

// enable and disable go to the physics service, gravity to the scene's pawn physics; either object
// may be absent, and the command still answers 0. Other words change nothing and answer 0 as well.
int physics_func(gmArgBuffer& args, AvCommandManager* /*manager*/) {
  const std::string word = args.read_token();
  // The physics manager is a service of a layer above; without it the command changes nothing.
  AvService* physics = AvScene::getScene()->getSlotService(AvSceneSlot::PhysicsManager);
  if (word == "enable" || word == "disable") {
    if (physics) physics->setEnable(word == "enable");
  } else if (word == "gravity") {
    const float gravity = args.read_float();
    if (AvPawnPhysics* bodies = AvScene::getScene()->getPawnPhysics()) bodies->setGravity(gravity);
  }
  return 0;
}

int motionplayer_func(gmArgBuffer& args, AvCommandManager* /*manager*/) {
  const std::string name = args.read_token();
  AvCharacter* character = AvScene::getScene()->getCharacter(name);
  if (!character) {
    LOG("motionplayer ERR: no character named '%s'", name.c_str());
    return -1;
  }
  MeCtMotionPlayer* player = findMotionPlayer(character);
  if (!player) {
    LOG("motionplayer ERR: character '%s' has no motion player", name.c_str());
    return -1;
  }
  const std::string word = args.read_token();
  // "on" and "off" are compared before the word is taken as a motion name, so a motion with one of
  // these names cannot be shown through this command.
  if (word == "on") {
    player->setActive(true);
  } else if (word == "off") {
    player->setActive(false);
  } else {
    // No frame word shows the first frame; a word that is no number, or a frame the motion
    // does not have, would show some other pose than the one asked for.
    const std::string frameWord = args.read_token();
    double frame = 0.0;
    if (!frameWord.empty() && !gmParseArgDouble(frameWord, frame)) {
      LOG("motionplayer ERR: frame '%s' is not a number", frameWord.c_str());
      return -1;
    }
    AvAssetManager* assets = AvScene::getScene()->getAssetManager();
    AvMotion* motion = assets ? assets->getMotion(word) : nullptr;
    // The last frame is frames() - 1: a motion of 30 frames takes 0 to 29, also 12.5, but neither
    // 29.5 nor 30. A motion without frames refuses even the default 0, because 0 is greater than
    // -1. An unknown motion skips this test and is left to the player's init.
    if (motion && (frame < 0.0 || frame > double(motion->frames() - 1))) {
      LOG("motionplayer ERR: motion '%s' has frames 0 to %d; frame %s is not one of them",
          word.c_str(), motion->frames() - 1, frameWord.c_str());
      return -1;
    }
    // An unknown motion is refused by the player, which keeps the one it shows.
    if (!player->init(character, word, frame)) return -1;
  }
  return 0;
}

// The order of the checks matters: help needs no terrain, load creates one when there is none, and
// the words after them need an existing one. Without a terrain even an unknown word therefore
// answers -1 and not 1.
int terrain_func(gmArgBuffer& args, AvCommandManager* /*manager*/) {
  AvScene* scene = AvScene::getScene();
  const std::string word = args.read_token();
  if (word == "help") {
    LOG("HELP: terrain");
    LOG("  load [<filename>]");
    LOG("  scale <X Y Z>");
    LOG("  origin <X Y Z>|auto");
    LOG("  delete");
    return 0;
  }
  if (word == "load") {
    // A load reads into the terrain there is, which a file that cannot be read leaves as it was.
    AvHeightfield* terrain = scene->getHeightfield();
    if (!terrain) terrain = scene->createHeightfield();
    if (!terrain) {
      LOG("rvc_terrain_func: ERR: no terrain subsystem to load a heightfield");
      return -1;
    }
    const std::string file = args.read_token();
    // A named file leaves scale and origin to the caller; the values below go with the default
    // terrain alone.
    if (!file.empty()) return terrain->load(file) ? 0 : -1;
    if (!terrain->load("../../../../data/terrain/range1.e.ppm")) return -1;
    const float s = scene->getScale();
    // The scene scale multiplies all three axes, so the proportions stay the same: a scale of 1
    // gives 50, 3, 50 and a scale of 100 gives 5000, 300, 5000.
    terrain->set_scale(s * 5000.0f / 100.0f, s * 300.0f / 100.0f, s * 5000.0f / 100.0f);
    terrain->set_auto_origin();
    return 0;
  }
  AvHeightfield* terrain = scene->getHeightfield();
  if (!terrain) {
    LOG("rvc_terrain_func: ERR: no heightfield loaded");
    return -1;
  }
  if (word == "scale") {
    float xyz[3];
    args.read_float_vect(xyz, 3);
    terrain->set_scale(xyz[0], xyz[1], xyz[2]);
    return 0;
  }
  if (word == "origin") {
    // Exactly one remaining word selects the "auto" form, so "origin 5" is refused with 1 instead
    // of being read as an incomplete vector.
    if (args.calc_num_tokens() == 1) {
      const std::string token = args.read_token();
      if (token != "auto") {
        LOG("rvc_terrain_func: ERR: token '%s' not recognized", token.c_str());
        return 1;
      }
      terrain->set_auto_origin();
      return 0;
    }
    float xyz[3];
    args.read_float_vect(xyz, 3);
    terrain->set_origin(xyz[0], xyz[1], xyz[2]);
    return 0;
  }
  if (word == "delete") {
    scene->removeHeightfield();
    return 0;
  }
  return 1;
}

int time_func(gmArgBuffer& args, AvCommandManager* /*manager*/) {
  AvSimulationManager* clock = AvScene::getScene()->getSimulationManager();
  if (!clock) return -1;
  // The regulator may be null, which is why step and perf test it; they answer 0 either way.
  TimeRegulator* regulator = clock->getTimer();
  const std::string word = args.read_token();
  if (word == "help") {
    logTimeHelp();
  } else if (word == "fullhelp") {
    LOG("Full help...");
  } else if (word == "api") {
    LOG("API help...");
  } else if (word == "test") {
  } else if (word == "print") {
    clock->printInfo();
    const double dt = clock->getTimeDt();
    // A time step of 0 prints 0 frames per second instead of dividing by it; a step of 0.02 prints
    // 50.00.
    LOG("TIME:%.3f ~ DT:%.3f %.2f:FPS\n", clock->getTime(), dt, dt != 0.0 ? 1.0 / dt : 0.0);
  } else if (word == "reset") {
    clock->reset();
  } else if (word == "maxfps" || word == "fps") {
    logDeprecatedFps();
    // The old words set the same sleep rate as "sleepfps", after the deprecation notice.
    clock->setSleepFps(args.read_float());
  } else if (word == "lockdt") {
    logDeprecatedFps();
    // The old on/off value no longer means anything; it is only consumed.
    if (args.calc_num_tokens() > 0) args.read_int();
    clock->setSleepLock();
  } else if (word == "speed") {
    clock->setSpeed(args.read_float());
  } else if (word == "sleepfps") {
    clock->setSleepFps(args.read_float());
  } else if (word == "evalfps") {
    clock->setEvalFps(args.read_float());
  } else if (word == "simfps") {
    clock->setSimFps(args.read_float());
  } else if (word == "sleepdt") {
    clock->setSleepDt(args.read_float());
  } else if (word == "evaldt") {
    clock->setEvalDt(args.read_float());
  } else if (word == "simdt") {
    clock->setSimDt(args.read_float());
  } else if (word == "pause") {
    clock->pause();
  } else if (word == "resume") {
    clock->resume();
  } else if (word == "step") {
    // The count is assigned, not added: "step 5" after "step 3" leaves 5. Without a number it is a
    // single step.
    if (regulator) regulator->stepCount = args.calc_num_tokens() > 0 ? args.read_int() : 1;
  } else if (word == "perf") {
    // An interval of 0 or less switches the reports off.
    if (regulator) regulator->perfInterval = args.calc_num_tokens() > 0 ? args.read_float() : 10.0;
  } else {
    return 1;
  }
  return 0;
}

void registerMotionCommands(AvCommandManager& manager) {
  manager.insert("mirror", mirror_func);
  manager.insert("physics", physics_func);
  manager.insert("motionplayer", motionplayer_func);
  manager.insert("terrain", terrain_func);
  manager.insert("time", time_func);
}
