#include "controllers/me_controller_context.h"

#include "controllers/me_controller.h"
#include "skeleton/av_scene_services.h"

void MeControllerContext::add_controller(MeController* controller) {
  if (!controller || controller->_context == this) return;
  if (controller->_context) controller->_context->remove_controller(controller);
  controller->_context = this;
  controller->context_updated();
}

void MeControllerContext::remove_controller(MeController* controller) {
  if (!controller) return;
  if (controller->active()) controller->stop(AvSceneServices::currentSimulationTime());
  controller->_context = nullptr;
  controller->context_updated();
}

void MeControllerContext::set_controller_context(MeController* controller,
                                                 MeControllerContext* context) {
  controller->_context = context;
}
