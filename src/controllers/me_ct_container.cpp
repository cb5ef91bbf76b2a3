/*
 * Carries start, stop and remap calls from a container to its children, and answers the children's
 * context queries from the container's own context. The constructor and destructor keep the
 * context's back pointer in step with the container's life, because children may hold the context
 * for longer. Without a parent context, queries fall back to empty results.
 */
#include "controllers/me_ct_container.h"

#include "skeleton/av_scene_services.h"

double me_ct_current_time() { return AvSceneServices::currentSimulationTime(); }

MeControllerContext* MeCtContainer::Context::parent() const {
  return _container ? _container->context() : nullptr;
}

SkChannelArray& MeCtContainer::Context::channels() {
  MeControllerContext* p = parent();
  return p ? p->channels() : empty_channels();
}

int MeCtContainer::Context::buffer_index(int channel) {
  MeControllerContext* p = parent();
  return p ? p->buffer_index(channel) : -1;
}

MeEvaluationLogger* MeCtContainer::Context::evaluation_logger() {
  MeControllerContext* p = parent();
  return p ? p->evaluation_logger() : nullptr;
}

std::set<int>& MeCtContainer::Context::selected_channels() {
  MeControllerContext* p = parent();
  return p ? p->selected_channels() : empty_selection();
}

void MeCtContainer::Context::add_controller(MeController* controller) {
  if (!controller) return;
  MeControllerContext::add_controller(controller);
  if (_container && _container->active()) {
    // Remapped before starting, so that the child has its buffer places by then; otherwise
    // controller_start starts it later.
    controller->remap();
    controller->start(me_ct_current_time());
  }
}

void MeCtContainer::Context::remove_controller(MeController* controller) {
  if (!controller) return;
  // The container's remove_child may drop the last other reference.
  controller->ref();
  controller->stop(me_ct_current_time());
  // A container that keeps the child leaves it attached here, though already stopped.
  if (_container && _container->remove_child(controller)) detach_controller(controller);
  controller->unref();
}

void MeCtContainer::Context::detach_controller(MeController* controller) {
  // A controller that has meanwhile joined another context is left alone.
  if (controller && controller->context() == this) MeControllerContext::remove_controller(controller);
}

void MeCtContainer::Context::release_controller(MeController* controller) {
  if (controller && controller->context() == this) set_controller_context(controller, nullptr);
}

MeCtContainer::MeCtContainer(Context* context) : _container_context(context) {
  if (_container_context) {
    _container_context->ref();
    _container_context->container(this);
  }
}

MeCtContainer::~MeCtContainer() {
  if (_container_context) {
    // Cleared before the reference goes: a context still held by a child then finds no parent
    // instead of reading a destroyed container.
    _container_context->container(nullptr);
    _container_context->unref();
  }
}

void MeCtContainer::controller_start() {
  // Read once, so that all children start at the same time.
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
