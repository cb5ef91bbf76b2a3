/*
 * Steers a character's attention from the motion of the pawns around it. Each update first
 * refreshes a smoothed position and a velocity for every pawn in the scene, then compares them
 * with the character's own to find the fastest relative mover in front. The result leaves as text
 * commands that start or fade a gaze, unless the character has a Hesk, which receives the records
 * instead. The records carry over between updates, so speeds and gaze times depend on the earlier
 * calls.
 */
#include "bml/mini_brain.h"

#include <cstdlib>
#include <string>

#include "commands/av_command_manager.h"
#include "controllers/me_ct_gaze.h"
#include "controllers/me_ct_scheduler2.h"
#include "gm/gm_quat.h"
#include "gm/kcom_log.h"
#include "gm/xml_escape.h"
#include "scene/av_character.h"
#include "scene/av_pawn.h"
#include "scene/av_scene.h"
#include "scene/hesk.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_joint_quat.h"
#include "skeleton/sk_skeleton.h"

namespace {

int g_warmUpCount = 0;

GmVec positionOf(AvPawn* pawn) {
  float x, y, z, h, p, r;
  pawn->get_world_offset(x, y, z, h, p, r);
  return GmVec(x, y, z);
}

// A name as one word of a command line: quoted when it holds a blank. False for a name no
// command word can carry (a double quote or a line break in it).
bool commandWord(const std::string& name, std::string& word) {
  if (name.empty() || name.find_first_of("\"\r\n") != std::string::npos) return false;
  if (name.find_first_of(" \t") == std::string::npos) {
    word = name;
  } else {
    word = "\"" + name + "\"";
  }
  return true;
}

// Matches by skeleton, so a gaze at any joint of the target counts; a target without a skeleton
// never matches.
bool isGazingAt(MeCtScheduler2& scheduler, AvPawn* target) {
  for (const MeCtScheduler2::TrackPtr& track : scheduler.track_list()) {
    auto* gaze = track ? dynamic_cast<MeCtGaze*>(track->animation_ct()) : nullptr;
    if (!gaze) continue;
    float x, y, z;
    SkJoint* joint = gaze->get_target_joint(x, y, z);
    if (joint && joint->skeleton() && joint->skeleton() == target->skeleton()) return true;
  }
  return false;
}

}  // namespace

int MiniBrain::warmUpCount() { return g_warmUpCount; }
void MiniBrain::setWarmUpCount(int count) { g_warmUpCount = count; }

std::unique_ptr<AvMiniBrain> MiniBrain::create() { return std::make_unique<MiniBrain>(); }

void MiniBrain::update(AvCharacter* character, double time, double dt) {
  // Counts calls, not frames: three brains updated each frame use up the 300 in 100 frames.
  if (g_warmUpCount < kWarmUpCalls) {
    ++g_warmUpCount;
    return;
  }
  AvScene* scene = AvScene::peekScene();
  if (!character || !scene) return;

  // Forward is +z turned by the base joint's rotation; without that joint it stays the world's +z.
  GmVec facing(0, 0, 1);
  if (SkSkeleton* skeleton = character->skeleton()) {
    if (SkJoint* base = skeleton->search_joint("base")) {
      if (SkJointQuat* quat = base->quat()) facing = facing * quat->value();
    }
  }
  GmVec ownPosition, ownVelocity;
  float ownSpeed = 0.0f;

  const std::string& ownName = character->getName();
  for (const std::string& name : scene->getPawnNames()) {
    AvPawn* pawn = scene->getPawn(name);
    if (!pawn) continue;
    const GmVec p = positionOf(pawn);
    const bool animate = AvmPawn::isCharacter(pawn);
    auto found = _objectMap.find(name);
    if (found == _objectMap.end()) {
      ObjectData& record = _objectMap[name];
      record.position = p;
      record.cachePositions[0] = p;
      record.cacheCount = 1;
      record.isAnimate = animate;
      continue;
    }
    // Velocity runs from the last update's mean to the new raw position, so it must be computed
    // before the mean is replaced below.
    ObjectData& record = found->second;
    record.isAnimate = animate;
    // A frame without a step tells nothing about speed: dividing by it would give infinite
    // speeds that win every later choice.
    if (dt > 0.0) record.velocity = (p - record.position) / float(dt);
    // Makes room before appending: with a limit of 5, six cached positions shift down to five and
    // the new one makes six again, the array's capacity.
    if (record.cacheCount > _cacheLimit) {
      for (int i = 1; i < record.cacheCount; ++i)
        record.cachePositions[i - 1] = record.cachePositions[i];
      --record.cacheCount;
    }
    record.cachePositions[record.cacheCount++] = p;
    GmVec sum;
    for (int i = 0; i < record.cacheCount; ++i) sum += record.cachePositions[i];
    record.position = sum / float(record.cacheCount);
    if (name == ownName) {
      ownVelocity = record.velocity;
      ownPosition = record.position;
      ownSpeed = ownVelocity.len();
    }
  }

  const std::string* best = nullptr;
  float bestSpeed = -1.0f;
  for (auto& [name, record] : _objectMap) {
    if (name == ownName) continue;
    record.relativePosition = ownPosition - record.position;
    record.relativeVelocity = ownVelocity - record.velocity;
    const float speed = record.relativeVelocity.len();
    // Relative speed must beat the character's own, so walking past a still object, where the two
    // are equal, draws no gaze. A dot product of 0 lets objects directly to the side count.
    if (speed > ownSpeed && speed > bestSpeed && dot(record.position - ownPosition, facing) >= 0) {
      best = &name;
      bestSpeed = speed;
    }
  }

  if (Hesk* hesk = character->getHesk()) {
    for (auto& [name, record] : _objectMap)
      hesk->objectEvent(ownName, name, record.isAnimate, ownPosition, ownVelocity, record.position,
                        record.velocity, record.relativePosition, record.relativeVelocity);
    return;
  }

  AvCommandManager* commands = scene->getCommandManager();
  // The bar scales with body size: a height of 180 needs a relative speed above 18.
  if (best && bestSpeed > character->getHeight() / 10.0f) {
    AvPawn* target = scene->getPawn(*best);
    if (!target) return;
    MeCtScheduler2* gazeScheduler = character->getGazeScheduler();
    if (!gazeScheduler) return;
    ObjectData& record = _objectMap[*best];
    // Renewed even when the gaze is already running, so the hold is counted from the last moment
    // the target was fast.
    record.startGazeTime = time;
    if (isGazingAt(*gazeScheduler, target)) return;
    std::string word, targetText;
    if (!commands || !commandWord(ownName, word) || !xml_utils::xml_escape(*best, targetText))
      return;
    commands->execute(("bml char " + word + " <gaze target=\"" + targetText +
                       "\" avm:joint-range=\"EYES NECK\"/>\n")
                          .c_str());
    return;
  }

  for (auto& [name, record] : _objectMap) {
    if (record.startGazeTime <= 0) continue;
    // The random part is drawn again on each update. At 2.5 s about half the draws end the gaze,
    // and past 2.99 s all of them do.
    if (time - record.startGazeTime <= 2.0 + (std::rand() % 100) * 0.01) continue;
    // Cleared before the commands go out, so one gaze is released once.
    record.startGazeTime = -1;
    std::string word;
    if (!commands || !commandWord(ownName, word)) continue;
    commands->execute(("char " + word + " gazefade out .5\n").c_str());
    // The delay of 3 to 3.99 s puts the prune well after the half-second fade.
    commands->execute_later(("char " + word + " prune\n").c_str(),
                            float(3.0 + (std::rand() % 100) * 0.01));
  }
}
