#pragma once

#include <memory>
#include <string>
#include <vector>

#include "avatera_export.h"
#include "bml/behavior_request.h"

namespace BML {

// One timed command of a sequence behaviour: the whole command line and its scene time.
struct AVATERA_API AvmCommand {
  AvmCommand(const std::string& text, double time) : command(text), time(time) {}
  std::string command;
  double time;
};

// A behaviour that happens as timed commands: one command sequence named by its unique id,
// which unscheduling and cleanup stop.
class AVATERA_API SequenceRequest : public BehaviorRequest {
 public:
  // The scheduler's local times: start, ready, stroke (also stroke_start and stroke_end),
  // relax, end.
  SequenceRequest(const std::string& uniqueId, const std::string& localId,
                  const BehaviorSyncPoints& syncPoints, double start, double ready, double stroke,
                  double relax, double end);

  void unschedule(AvScene* scene, const std::shared_ptr<BmlRequest>& request,
                  double duration) override;
  void cleanup(AvScene* scene, const std::shared_ptr<BmlRequest>& request) override;

  // Starts the commands as the sequence of this behaviour; the list is emptied whatever the
  // result. False when a command could not be inserted, when the name is taken or when the
  // command manager refused the sequence.
  bool realize_sequence(std::vector<std::unique_ptr<AvmCommand>>& commands, AvScene* scene);

 private:
  void abortOwnSequence(AvScene* scene);
};

}  // namespace BML
