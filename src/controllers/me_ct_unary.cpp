/*
 * Holds one optional child through two separate ties: a counted reference and membership in this
 * container's own context. Channel and duration queries pass through to the child, with an empty
 * list or 0 when there is none. A channel change in the child travels outward, reported to the
 * outer context as a change of this controller.
 */
#include "controllers/me_ct_unary.h"

#include <iostream>

#include "controllers/me_controller_type_names.h"

const std::string& MeCtUnary::Context::context_type() const {
  return MeTypeNames::MeCtUnaryContext();
}

void MeCtUnary::Context::child_channels_updated(MeController* controller) {
  auto* unary = static_cast<MeCtUnary*>(container());
  if (!unary || !controller || unary->child() != controller) return;
  if (MeControllerContext* outer = unary->context()) outer->child_channels_updated(unary);
}

MeCtUnary::MeCtUnary(MeController* child, Context* context)
    : MeCtContainer(context), _child(child) {
  if (_child) _child->ref();
}

MeCtUnary::~MeCtUnary() {
  if (!_child) return;
  container_context()->release_controller(_child);
  _child->unref();
}

bool MeCtUnary::remove_child(MeController* child) {
  if (!child || child != _child) return false;
  // Cleared before the detach, so a channel report for the old child that arrives meanwhile no
  // longer matches and is dropped.
  _child = nullptr;
  container_context()->detach_controller(child);
  // Released last, since this reference may be the one keeping the child alive through the detach.
  child->unref();
  return true;
}

void MeCtUnary::controller_map_updated() {
  if (_child) _child->remap();
}

SkChannelArray& MeCtUnary::controller_channels() {
  return _child ? _child->controller_channels() : MeControllerContextProxy::empty_channels();
}

double MeCtUnary::controller_duration() { return _child ? _child->controller_duration() : 0.0; }

const std::string& MeCtUnary::controller_type() const { return MeTypeNames::MeCtUnary(); }

void MeCtUnary::print_children(int indent) {
  std::cout << '\n' << std::string(size_t(indent + 1), '\t');
  if (_child)
    _child->print_state(indent + 1);
  else
    std::cout << "_child is NULL" << std::endl;
}

void MeCtUnary::set_child(MeController* child) {
  if (child == _child) return;
  // Referenced before the old child goes: the old one may hold the only other reference.
  if (child) child->ref();
  if (_child) remove_child(_child);
  // Must be set before the context is told, because child_channels_updated ignores a controller
  // that is not the current child.
  _child = child;
  if (_child) {
    container_context()->add_controller(_child);
    container_context()->child_channels_updated(_child);
  }
}
