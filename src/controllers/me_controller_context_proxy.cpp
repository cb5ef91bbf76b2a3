/*
 * Forwards each context query to a target context, and answers with shared empty objects, -1 or
 * null while there is none. The target is looked up again on every call, so a new one counts from
 * the next query on. Setting it only swaps the pointer and the reference counts; no controller is
 * told here that its channels may differ.
 */
#include "controllers/me_controller_context_proxy.h"

#include "controllers/me_controller_type_names.h"
#include "skeleton/sk_channel_array.h"

MeControllerContextProxy::~MeControllerContextProxy() {
  if (_target) _target->unref();
}

const std::string& MeControllerContextProxy::context_type() const {
  return MeTypeNames::MeControllerContextProxy();
}

SkChannelArray& MeControllerContextProxy::channels() {
  return _target ? _target->channels() : empty_channels();
}

int MeControllerContextProxy::buffer_index(int channel) {
  return _target ? _target->buffer_index(channel) : -1;
}

MeEvaluationLogger* MeControllerContextProxy::evaluation_logger() {
  return _target ? _target->evaluation_logger() : nullptr;
}

std::set<int>& MeControllerContextProxy::selected_channels() {
  return _target ? _target->selected_channels() : empty_selection();
}

void MeControllerContextProxy::set_target(MeControllerContext* target) {
  // Setting the same target again leaves its reference count as it was.
  if (target == _target) return;
  // Reference first: the old target may be the only holder of the new one.
  if (target) target->ref();
  if (_target) _target->unref();
  _target = target;
}

SkChannelArray& MeControllerContextProxy::empty_channels() {
  static SkChannelArray* empty = [] {
    auto* array = new SkChannelArray;
    array->ref();  // never released: callers may hold the reference across static destruction
    return array;
  }();
  // This also empties the array for holders of a reference from an earlier call, since all callers
  // share one object.
  empty->init();
  return *empty;
}

std::set<int>& MeControllerContextProxy::empty_selection() {
  static std::set<int> empty;
  empty.clear();
  return empty;
}
