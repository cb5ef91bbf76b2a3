#pragma once

#include <string>

#include "avatera_export.h"
#include "controllers/av_controller.h"

class AvmCharacter;

// Stand-ins for the controllers of a character's standard tree whose classes are not built yet.
// Each answers the type name of the controller it stands for, declares no channels and writes
// nothing, so the tree has its full order and names, and prune, queries and scripts see the
// controller where it will be. Whoever builds the real class replaces its maker below.
class AVATERA_API AvPlaceholderController : public AvController {
 public:
  explicit AvPlaceholderController(const std::string& typeName);
  // Indefinite, like the controllers stood in for: a finished controller would stop its track.
  double controller_duration() override { return -1.0; }
};

// Basic locomotion ("BasicLocomotion") and the physics coupling ("PhysicsController"): the
// stand-in unless a layer above has installed the real class's maker.
AVATERA_API MeController* makeBasicLocomotionController(AvmCharacter& character);
AVATERA_API MeController* makePhysicsController(AvmCharacter& character);

// How a layer above installs its controller in place of a stand-in; null restores the stand-in.
using AvStandardControllerMaker = MeController* (*)(AvmCharacter& character);
AVATERA_API void setBasicLocomotionControllerMaker(AvStandardControllerMaker maker);
AVATERA_API void setPhysicsControllerMaker(AvStandardControllerMaker maker);
