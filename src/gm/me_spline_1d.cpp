/*
 * Builds and evaluates a piecewise linear curve from knots that a map keeps sorted by x. make_knot
 * finds or creates a knot, links it to its neighbours and refreshes the segments on both sides;
 * eval picks the segment by its end knot. The spline owns the knots and deletes them in its
 * destructor.
 */
#include "gm/me_spline_1d.h"

#include <algorithm>

MeSpline1D::Knot::Knot(MeSpline1D* owner, double kx, double ky)
    : spline(owner),
      prev(nullptr),
      next(nullptr),
      x(kx),
      y_leaving(ky),
      y_arriving(ky),
      slope_out(0.0),
      left_weight(0.0),
      slope_in(0.0),
      right_weight(0.0),
      mid(0.0),
      c0(ky),
      c1(0.0),
      c2(0.0),
      c3(0.0) {}

void MeSpline1D::Knot::update_segment() {
  if (!prev) {
    mid = 0.0;
    c0 = y_arriving;
    c1 = c2 = c3 = 0.0;
    return;
  }
  // Knots (0, 2) and (4, 10) give mid 2, c0 6 and c1 2, so x = 3 yields 6 + 1 * 2 = 8.
  double span = x - prev->x;
  mid = prev->x + span * 0.5;
  c0 = prev->y_leaving + (y_arriving - prev->y_leaving) * 0.5;
  c1 = (y_arriving - prev->y_leaving) / span;
  c2 = c3 = 0.0;
}

double MeSpline1D::Knot::segment_value(double at) const {
  double d = at - mid;
  return c0 + d * (c1 + d * (c2 + d * c3));
}

MeSpline1D::~MeSpline1D() {
  for (auto& entry : _knots) delete entry.second;
}

MeSpline1D::Knot* MeSpline1D::create_knot(double x, double y) { return new Knot(this, x, y); }

MeSpline1D::Knot* MeSpline1D::make_knot(double x, double y, double slope, double left_weight,
                                        double right_weight) {
  Knot* knot = nullptr;
  if (_knots.empty()) {
    knot = create_knot(x, y);
    _knots[x] = knot;
  } else {
    auto it = _knots.lower_bound(x - MERGE_TOLERANCE);
    if (it != _knots.end() && it->first < x + MERGE_TOLERANCE) {
      // A merged knot keeps its old x and map key; only the values below change.
      knot = it->second;
    } else if (it != _knots.end()) {
      Knot* after = it->second;
      knot = create_knot(x, y);
      knot->next = after;
      knot->prev = after->prev;
      if (after->prev) after->prev->next = knot;
      after->prev = knot;
      _knots[x] = knot;
    } else {
      Knot* last = _knots.rbegin()->second;
      knot = create_knot(x, y);
      knot->prev = last;
      last->next = knot;
      _knots[x] = knot;
    }
  }
  knot->y_leaving = knot->y_arriving = y;
  knot->slope_in = knot->slope_out = slope;
  knot->left_weight = std::max(left_weight, 0.0);
  knot->right_weight = std::max(right_weight, 0.0);
  knot->update_segment();
  // The following segment starts from this knot's y_leaving, so its coefficients would be stale.
  if (knot->next) knot->next->update_segment();
  return knot;
}

double MeSpline1D::eval(double x) const {
  if (_knots.empty()) return 0.0;
  auto it = _knots.upper_bound(x);
  // Past the last knot its value holds; before the first, that knot's constant segment does.
  if (it == _knots.end()) return _knots.rbegin()->second->y_leaving;
  return it->second->segment_value(x);
}
