#include "controllers/me_ct_container.h"

#include "skeleton/av_scene_services.h"

double me_ct_current_time() { return AvSceneServices::get()->getSimulationTime(); }

void MeCtContainer::Context::add_controller(MeController* controller) {
  if (!controller) return;
  MeControllerContext::add_controller(controller);
  if (_container && _container->active()) {
    controller->remap();
    controller->start(me_ct_current_time());
  }
}

void MeCtContainer::Context::remove_controller(MeController* controller) {
  if (!controller) return;
  // The container's remove_child may drop the last other reference.
  controller->ref();
  controller->stop(me_ct_current_time());
  if (_container && _container->remove_child(controller))
    MeControllerContext::remove_controller(controller);
  controller->unref();
}

MeCtContainer::MeCtContainer(Context* context) : _container_context(context) {
  if (_container_context) {
    _container_context->ref();
    _container_context->container(this);
  }
}

MeCtContainer::~MeCtContainer() {
  if (_container_context) {
    _container_context->container(nullptr);
    _container_context->unref();
  }
}

void MeCtContainer::context_updated() {
  if (_container_context) _container_context->set_target(context());
}

void MeCtContainer::controller_start() {
  const double now = me_ct_current_time();
  for (int i = 0; i < count_children(); i++)
    if (MeController* c = child(i)) c->start(now);
}

void MeCtContainer::controller_stop() {
  const double now = me_ct_current_time();
  for (int i = 0; i < count_children(); i++)
    if (MeController* c = child(i)) c->stop(now);
}

void MeCtContainer::controller_map_updated() {
  for (int i = 0; i < count_children(); i++)
    if (MeController* c = child(i)) c->remap();
}
