#pragma once

#include "avatera_export.h"
#include "gm/av_referable.h"

class AvCommandManager;
class AvScene;

namespace BML {
class Processor;
}

// The scene's BML front: it owns one processor, which the BML commands reach through the
// scene. Installed in the scene's BmlProcessor slot, where the scene owns it until its
// cleanup; the processor is also the scene's view of the running requests. Scripts refer to
// it without owning it.
class AVATERA_API AvBmlProcessor : public AvReferable {
 public:
  AvBmlProcessor();
  virtual ~AvBmlProcessor();
  AvBmlProcessor(const AvBmlProcessor&) = delete;
  AvBmlProcessor& operator=(const AvBmlProcessor&) = delete;

  BML::Processor* getBMLProcessor() const { return _processor; }

  // The scene extension of the slot.
  static void installInScene(AvScene& scene);
  static void uninstallFromScene(AvScene& scene);
  // "vrAgentBML", "vrSpeak", "bp", "set bp" and "print bp".
  static void addCommands(AvCommandManager& manager);

 private:
  BML::Processor* _processor;
};
