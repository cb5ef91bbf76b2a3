#pragma once

#include <vector>

#include "avatera_export.h"

// The axis-aligned box around the parameters of an example set, and the grid of cells the KNN
// interpolator files its random blends in.
class AVATERA_API ExampleBoundingBox {
 public:
  // An empty box of that dimension: minimum 1e30 and maximum -1e30 on every axis.
  void init(int dimension);
  // Grows the box to hold the point; an uninitialised box takes the point's dimension first. A
  // point of another dimension is ignored.
  void extend(const std::vector<double>& point);
  // Grows (factor > 1) or shrinks every axis about its centre.
  void scaleBox(float factor);
  // A uniform point of the box from the process-wide 15-bit generator, which is seeded from the
  // clock on the first draw unless something seeded it before.
  void randomPoint(std::vector<double>& out) const;
  // The hash of the point's grid cell (cells of size cellSize from the minimum corner, numbered
  // row-major, the last axis fastest) and, in out, the hashes of the 3^dim cells around it
  // including its own, which is entry (3^dim - 1) / 2. Cells outside the box are not filtered:
  // the hashes are map keys only, computed in 32-bit arithmetic that wraps. An empty box, a
  // cell size that is not positive or a point of another dimension gives -1 and no cells.
  int gridNeighbours(const std::vector<double>& point, double cellSize,
                     std::vector<int>& out) const;

  bool initialised = false;
  int dim = 0;
  std::vector<double> minVec;
  std::vector<double> maxVec;
};

// A uniform draw in [0, 1] of the process-wide 15-bit generator, seeded from the clock on the
// first draw of the example code unless something seeded it before (tests seed it themselves).
AVATERA_API float exampleRandomUnit();
