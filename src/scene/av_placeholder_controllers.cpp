/*
 * Makes two controllers of a character's standard tree through maker functions that another layer
 * can install. While a maker is null, the matching make function returns a placeholder that
 * carries only the type name.
 */
#include "scene/av_placeholder_controllers.h"

#include "controllers/me_controller_type_names.h"

AvPlaceholderController::AvPlaceholderController(const std::string& typeName) {
  set_type_name(typeName);
}

namespace {
// Read at each make call, so a new maker affects later controllers only.
AvStandardControllerMaker g_basicLocomotionMaker = nullptr;
AvStandardControllerMaker g_physicsMaker = nullptr;
}  // namespace

void setBasicLocomotionControllerMaker(AvStandardControllerMaker maker) {
  g_basicLocomotionMaker = maker;
}

void setPhysicsControllerMaker(AvStandardControllerMaker maker) { g_physicsMaker = maker; }

MeController* makeBasicLocomotionController(AvmCharacter& character) {
  if (g_basicLocomotionMaker) return g_basicLocomotionMaker(character);
  return new AvPlaceholderController(MeTypeNames::BasicLocomotion());
}

MeController* makePhysicsController(AvmCharacter& character) {
  if (g_physicsMaker) return g_physicsMaker(character);
  return new AvPlaceholderController(MeTypeNames::PhysicsController());
}
