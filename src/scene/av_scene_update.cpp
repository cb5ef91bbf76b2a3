/*
 * Advances the scene by one frame. update() brackets the work with the command processor's begin
 * and finish calls, and runFrame() orders the stages: early hooks, due sequences, pawns, late
 * hooks, then the scripts and services. In remote mode a shorter path replaces all of these. The
 * pawn loops re-read names and slots by index because callbacks may change the pawn list while it
 * is walked. A single streamFailed flag, shared by the whole pawn pass, makes any streaming
 * failure end in every entry being dropped.
 */
#include "controllers/me_controller_tree_root.h"
#include "gm/kcom_log.h"
#include "scene/av_character.h"
#include "scene/av_command_processor.h"
#include "scene/av_mini_brain.h"
#include "scene/av_pawn.h"
#include "scene/av_remote_debugger.h"
#include "scene/av_scene.h"
#include "scene/av_simulation_manager.h"
#include "scene/av_skeleton_streamer.h"
#include "skeleton/sk_joint.h"
#include "skeleton/sk_joint_quat.h"
#include "skeleton/sk_skeleton.h"

namespace {

// Tested with "greater than", so three errors are tolerated and the fourth counts as a lost
// connection.
constexpr int kMaxStreamErrors = 3;

}  // namespace

// The inner block closes the Step before finishHostCall, so removed pawns are dealt with while the
// scene still exists. No member may be touched after finishHostCall.
void AvScene::update() {
  AvCommandProcessor* commands = _commandProcessor;
  if (commands) commands->beginHostCall();
  {
    // Pawns removed by scripts, handlers and callbacks during the frame go when it is over.
    Step step(this);
    runFrame();
  }
  // Last of all: a "reset" requested during the frame destroys this scene here.
  if (commands) commands->finishHostCall();
}

// Time and step are read once here, so each stage gets the same values even if a hook sets the
// clock during the frame.
void AvScene::runFrame() {
  const double time = _simulationManager ? _simulationManager->getTime() : 0.0;
  const double dt = _simulationManager ? _simulationManager->getTimeDt() : 0.0;
  if (_remoteMode) {
    updateRemote(time);
    return;
  }

  beforeUpdateScriptsAndServices(time);
  if (_commandProcessor) _commandProcessor->runDueSequences(time);
  updatePawns(time, dt);

  // By index with a fresh slot: a late hook may remove pawns.
  for (size_t i = 0; i < _pawnNames.size(); ++i)
    if (AvPawn* pawn = pawnSlot(i).pawn) pawn->afterUpdate(time);

  if (_remoteDebugger) {
    _remoteDebugger->sendActiveCamera();
    // Asked again although the remote case returned above, since hooks and controllers have run in
    // between.
    if (!isRemoteMode()) _remoteDebugger->updateServer();
  }
  updateScriptsAndServices(time);
  afterUpdateScriptsAndServices(time);
}

void AvScene::updateRemote(double time) {
  if (_remoteDebugger) _remoteDebugger->updateClient();
  for (size_t i = 0; i < _pawnNames.size(); ++i) {
    AvPawn* pawn = pawnSlot(i).pawn;
    if (!pawn) continue;
    MeControllerTreeRoot* root = pawn->ct_tree_root();
    root->evaluate(time);
    root->applySkeletonToBuffer();
  }
}

void AvScene::updatePawns(double time, double dt) {
  bool streamFailed = false;
  const bool streaming = _skeletonStreamer && _skeletonStreamer->isEnabled();
  // By index with a fresh slot each time: any pawn's controllers or callbacks may add, remove
  // or rename pawns.
  for (size_t i = 0; i < _pawnNames.size(); ++i) {
    // The slot can be empty, so the pointer is checked before use.
    AvPawn* pawn = pawnSlot(i).pawn;
    if (!pawn) continue;
    prefetchPawnsAhead(i);
    pawn->reset_all_channels();
    MeControllerTreeRoot* root = pawn->ct_tree_root();
    root->evaluate(time);
    // A script controller or an event handler may have removed the pawn while it evaluated.
    if (isRemoved(pawn)) continue;
    root->applyBufferToAllSkeletons();
    pawn->updateToSteeringSpaceObject();

    AvCharacter* character = characterOf(pawn, i);
    if (!character) {
      AvStreamEntry* entry = pawn->getStreamEntry();
      // A plain pawn gives up its own entry here, while the flag makes dropStreamEntries() clear
      // the remaining ones after the loop.
      if (streaming && entry && _skeletonStreamer->getErrorCount(entry) > kMaxStreamErrors) {
        LOG("Rigcast cannot connect to server. Removing pawn %s", pawn->getName().c_str());
        _skeletonStreamer->deleteActor(entry);
        pawn->setStreamEntry(nullptr);
        streamFailed = true;
        if (_skeletonStreamer->getNumActors() == 0) _skeletonStreamer->close();
      }
      continue;
    }

    character->pruneUnreachableTracks();
    if (AvMiniBrain* brain = character->getMiniBrain()) brain->update(character, time, dt);
    if (isRemoved(pawn)) continue;
    SkSkeleton* skeleton = character->skeleton();
    // Brings stale global matrices up to date before the callbacks and the streaming below; a
    // skeleton without a root is left alone.
    if (skeleton && !skeleton->global_matrices_uptodate() && skeleton->root())
      skeleton->update_global_matrices();
    // Host callbacks run from here on, and each may remove the character.
    if (isRemoved(pawn)) continue;
    character->forwardVisemes();
    if (isRemoved(pawn)) continue;
    character->forwardChannels();
    if (isRemoved(pawn)) continue;
    streamCharacter(character, time, streamFailed);
  }
  if (streamFailed) dropStreamEntries();
}

// Each pawn gets its levels in rising order as the loop approaches it. With three levels, index 5
// would ask for level 0 of pawn 8, level 1 of pawn 7 and level 2 of pawn 6; indexes past the end
// are skipped.
void AvScene::prefetchPawnsAhead(size_t index) {
  for (int level = 0; level < AvmPawn::kPrefetchLevels; ++level) {
    const size_t ahead = index + size_t(AvmPawn::kPrefetchLevels - level);
    if (ahead >= _pawnNames.size()) continue;
    if (AvPawn* pawn = pawnSlot(ahead).pawn) pawn->prefetchFrameStart(level);
  }
}

void AvScene::streamCharacter(AvCharacter* character, double time, bool& streamFailed) {
  if (!_skeletonStreamer) return;
  AvStreamEntry* entry = character->getStreamEntry();
  if (entry && _skeletonStreamer->getErrorCount(entry) > kMaxStreamErrors) {
    streamFailed = true;
    LOG("Rigcast cannot connect to server after visemes sent. Removing all characters.");
  }
  SkSkeleton* skeleton = character->skeleton();
  if (_skeletonStreamer->isEnabled() && skeleton && entry) {
    _skeletonStreamer->sendSkeleton(entry, skeleton);
    if (const SkJoint* offset = character->get_world_offset_joint()) {
      const SkJointPos* position = offset->pos();
      _skeletonStreamer->setActorPos(entry, position->value(0), position->value(1),
                                     position->value(2), time);
      const GmQuat& q = offset->quat()->value();
      _skeletonStreamer->setActorRot(entry, q.w, q.x, q.y, q.z, time);
    }
    // Checked a second time so that errors raised by the sends just above count in this frame.
    if (_skeletonStreamer->getErrorCount(entry) > kMaxStreamErrors) {
      streamFailed = true;
      LOG("Rigcast cannot connect to server. Removing all characters");
    }
  } else if (!streamFailed && !entry && _skeletonStreamer->isOpen()) {
    character->setStreamEntry(
        _skeletonStreamer->createActor(character->getName(), character->getClassType(), true));
  }
}

void AvScene::dropStreamEntries() {
  if (!_skeletonStreamer) return;
  for (const std::string& name : _pawnNames) {
    AvPawn* pawn = getPawn(name);
    if (!pawn || !pawn->getStreamEntry()) continue;
    _skeletonStreamer->deleteActor(pawn->getStreamEntry());
    // The client owns the entry, so the pawn's pointer must be cleared once the entry is deleted.
    pawn->setStreamEntry(nullptr);
  }
  _skeletonStreamer->close();
}
