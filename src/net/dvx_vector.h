#pragma once

#include <string>

#include "avatera_export.h"

namespace DVX {

// A 3-D or 4-D vector of the world-state protocol. Its text is the comma-separated components
// with six decimals ("1.000000,2.000000,3.000000"); a vector of any other dimension has none.
struct AVATERA_API Vector {
  double x = 0, y = 0, z = 0, w = 0;
  int dimension = 3;

  Vector() = default;
  Vector(double x_, double y_, double z_) : x(x_), y(y_), z(z_), dimension(3) {}
  Vector(double x_, double y_, double z_, double w_) : x(x_), y(y_), z(z_), w(w_), dimension(4) {}

  std::string toString() const;
  // Appends the text to out (no allocation once out has room).
  void appendTo(std::string& out) const;

  // Three comma-separated pieces give a 3-D vector, four a 4-D one, each read as a C number
  // would be (0 when a piece is no number); any other count gives dimension 0.
  static Vector parse(const std::string& text);
  // True when the text is exactly count comma-separated numbers.
  static bool isVectorText(const std::string& text, int count);
};

}  // namespace DVX
