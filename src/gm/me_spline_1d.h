#pragma once

#include <map>

#include "avatera_export.h"

// Knot curve of the breathing cycle. Knots closer than MERGE_TOLERANCE in x are one knot. Between
// knots the curve is linear; slopes and weights are stored for the owner but do not shape it.
class AVATERA_API MeSpline1D {
 public:
  static constexpr double MERGE_TOLERANCE = 0.005;

  class Knot {
   public:
    MeSpline1D* spline;
    Knot* prev;
    Knot* next;
    double x;
    double y_leaving;
    double y_arriving;
    double slope_out;
    double left_weight;
    double slope_in;
    double right_weight;
    // The segment that ends at this knot: c0 + c1 d + c2 d^2 + c3 d^3 with d = x - mid.
    double mid;
    double c0, c1, c2, c3;

    Knot(MeSpline1D* owner, double kx, double ky);
    void update_segment();
    double segment_value(double at) const;
  };

  MeSpline1D() {}
  MeSpline1D(const MeSpline1D&) = delete;
  MeSpline1D& operator=(const MeSpline1D&) = delete;
  virtual ~MeSpline1D();

  virtual Knot* create_knot(double x, double y);

  Knot* make_knot(double x, double y, double slope, double left_weight, double right_weight);
  double eval(double x) const;

  int num_knots() const { return int(_knots.size()); }
  Knot* knot_first() const { return _knots.empty() ? nullptr : _knots.begin()->second; }
  Knot* knot_last() const { return _knots.empty() ? nullptr : _knots.rbegin()->second; }

 private:
  std::map<double, Knot*> _knots;
};
