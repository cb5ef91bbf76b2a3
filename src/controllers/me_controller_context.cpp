/*
 * Moves a controller from one context to another by its back pointer alone, and creates context
 * names on demand.
 */
#include "controllers/me_controller_context.h"

#include "controllers/me_controller.h"
#include "skeleton/av_scene_services.h"

std::string& MeControllerContext::name() {
  if (!_name) _name = std::make_unique<std::string>();
  return *_name;
}

void MeControllerContext::set_name(const std::string& name) {
  // An empty name allocates nothing, yet still clears an existing one.
  if (_name || !name.empty()) this->name() = name;
}

void MeControllerContext::add_controller(MeController* controller) {
  if (!controller || controller->_context == this) return;
  // The old context stops an active controller first, so context_updated runs twice: with null,
  // then with this context.
  if (controller->_context) controller->_context->remove_controller(controller);
  controller->_context = this;
  controller->context_updated();
}

void MeControllerContext::remove_controller(MeController* controller) {
  if (!controller) return;
  // Stopped while _context is still set.
  if (controller->active()) controller->stop(AvSceneServices::currentSimulationTime());
  controller->_context = nullptr;
  controller->context_updated();
}

void MeControllerContext::set_controller_context(MeController* controller,
                                                 MeControllerContext* context) {
  // Neither stops nor notifies the controller; that is left to the caller.
  controller->_context = context;
}
