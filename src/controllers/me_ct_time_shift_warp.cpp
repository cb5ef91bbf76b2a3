/*
 * Maps the time a parent passes in through a linear curve and evaluates the single child at the
 * result. The base class holds the counted child, while the constructor here adds it to the
 * context. The duration comes from the curve, not from the child.
 */
#include "controllers/me_ct_time_shift_warp.h"

#include <iostream>

#include "controllers/me_controller_type_names.h"

MeCtTimeShiftWarp::MeCtTimeShiftWarp(MeController* child) : MeCtUnary(child, new Context) {
  _curve.head_bound_mode = gmLinearCurve::BOUND_CLAMP;
  _curve.tail_bound_mode = gmLinearCurve::BOUND_CLAMP;
  // The base constructor has only counted a reference; without this call the child would not
  // belong to the warp's context.
  if (child) container_context()->add_controller(child);
}

MeCtTimeShiftWarp::~MeCtTimeShiftWarp() { _curve.clear(); }

bool MeCtTimeShiftWarp::controller_evaluate(double time, MeFrameData& frame) {
  MeController* c = child();
  if (!c) return false;
  c->evaluate(_curve.evaluate(time), frame);
  // Whether the child still runs is the blend's and the scheduler's business, not the warp's.
  return true;
}

double MeCtTimeShiftWarp::controller_duration() {
  if (_curve.is_dirty()) _curve.update();
  const gmLinearCurve::Key* last = _curve.get_tail();
  return last ? last->param : 0.0;
}

const std::string& MeCtTimeShiftWarp::controller_type() const {
  return MeTypeNames::MeCtTimeShiftWarp();
}

void MeCtTimeShiftWarp::print_state(int indent) {
  std::cout << controller_type();
  if (!getName().empty()) std::cout << " \"" << getName() << '"';
  print_children(indent);
}
