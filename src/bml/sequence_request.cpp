/*
 * Plays a behaviour as one command sequence held by the scene's command manager under the
 * behaviour's unique id. The constructor hands its local times to a constant-speed scheduler,
 * realize_sequence builds and starts the sequence, and both unscheduling and cleanup abort it
 * through the same id. That name is the only link kept to the running sequence, so the id must not
 * change while it plays.
 */
#include "bml/sequence_request.h"

#include "bml/behavior_scheduler.h"
#include "commands/av_command_manager.h"
#include "commands/gm_cmd_seq.h"
#include "gm/kcom_log.h"
#include "scene/av_scene.h"

namespace BML {

SequenceRequest::SequenceRequest(const std::string& uniqueId, const std::string& localId,
                                 const BehaviorSyncPoints& syncPoints, double start, double ready,
                                 double stroke, double relax, double end)
    : BehaviorRequest(uniqueId, localId, syncPoints) {
  setScheduler(std::make_shared<BehaviorSchedulerConstantSpeed>(start, ready, stroke, stroke,
                                                                stroke, relax, end));
}

void SequenceRequest::abortOwnSequence(AvScene* scene) {
  AvCommandManager* commands = scene ? scene->getCommandManager() : nullptr;
  if (commands) commands->abortSequence(unique_id.c_str());
}

void SequenceRequest::unschedule(AvScene* scene, const std::shared_ptr<BmlRequest>&, double) {
  abortOwnSequence(scene);
}

void SequenceRequest::cleanup(AvScene* scene, const std::shared_ptr<BmlRequest>&) {
  abortOwnSequence(scene);
}

bool SequenceRequest::realize_sequence(std::vector<std::unique_ptr<AvmCommand>>& commands,
                                       AvScene* scene) {
  if (commands.empty()) return true;
  // Taking the list over here frees the commands on every return below and leaves the caller's
  // list empty.
  const std::vector<std::unique_ptr<AvmCommand>> list = std::move(commands);
  commands.clear();
  AvCommandManager* manager = scene ? scene->getCommandManager() : nullptr;
  if (!manager) return false;
  if (manager->getActiveSequences()->hasSequence(unique_id)) {
    LOG("ERROR: SequenceRequest::realize_sequence(..): SequenceRequest \"%s\": Sequence with "
        "matching ID already exists.",
        unique_id.c_str());
    return false;
  }
  auto* seq = new gmCmdSeq();
  seq->offset(0.0f);
  bool inserted = true;
  for (const std::unique_ptr<AvmCommand>& command : list) {
    // After the first failed insert the rest are skipped, since a partly filled sequence is not
    // started.
    if (!command || !inserted) continue;
    if (seq->insert(float(command->time), command->command.c_str()) != 0) {
      LOG("ERROR: SequenceRequest::realize_sequence(..): SequenceRequest \"%s\": Failed to insert "
          "AvmCommand \"%s\" at time %gAborting remaining commands.",
          unique_id.c_str(), command->command.c_str(), command->time);
      inserted = false;
    }
  }
  if (!inserted) {
    delete seq;
    return false;
  }
  // Zero means accepted, and the sequence is then no longer deleted here; on refusal it still
  // belongs to this method.
  if (manager->execute_seq(seq, unique_id.c_str()) != 0) {
    LOG("ERROR: SequenceRequest::realize_sequence(..): SequenceRequest \"%s\": Failed to execute "
        "sequence \"%s\".",
        unique_id.c_str(), unique_id.c_str());
    delete seq;
    // The caller must know that nothing will play.
    return false;
  }
  return true;
}

}  // namespace BML
