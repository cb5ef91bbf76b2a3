#include "scene/av_placeholder_controllers.h"

#include "controllers/me_controller_type_names.h"

AvPlaceholderController::AvPlaceholderController(const std::string& typeName) {
  set_type_name(typeName);
}

MeController* makeBasicLocomotionController(AvmCharacter& /*character*/) {
  return new AvPlaceholderController(MeTypeNames::BasicLocomotion());
}

MeController* makePhysicsController(AvmCharacter& /*character*/) {
  return new AvPlaceholderController(MeTypeNames::PhysicsController());
}
