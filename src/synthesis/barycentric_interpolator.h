#pragma once

#include <vector>

#include "avatera_export.h"
#include "gm/gm_linear_algebra.h"
#include "synthesis/data_interpolator.h"

// A simplex of examples in parameter space: numDim + 1 example indices.
struct AVATERA_API Simplex {
  int numDim = 0;
  std::vector<int> vertexIndices;
};

// Barycentric weights inside the first listed simplex that holds the point (points on a face
// count as outside). Nothing builds the simplices: an owner that wants these weights fills
// simplexList before predicting. Simplices that do not fit the examples (another dimension,
// another vertex count, an index naming no example) are passed over.
class AVATERA_API BarycentricInterpolator : public DataInterpolator {
 public:
  // Nothing to prepare; true.
  bool train() override;
  // False, out untouched, outside every simplex.
  bool predictInterpWeights(const std::vector<double>& point, VecOfInterpWeight& out) override;

  // Index of the first simplex holding the point, or -1.
  int findSimplex(const std::vector<double>& point);
  bool isInSimplex(const std::vector<double>& point, const Simplex& simplex);
  void computeSimplexWeights(const std::vector<double>& point, const Simplex& simplex,
                             VecOfInterpWeight& out);

  std::vector<Simplex> simplexList;

 private:
  bool fits(const Simplex& simplex) const;
  const std::vector<double>& vertex(const Simplex& simplex, size_t i) const;

  // Scratch kept between queries.
  GmDenseMatrix _corners;
  GmDenseMatrix _edges;
  GmDenseMatrix _edgesInverse;
  std::vector<double> _offset;
  std::vector<double> _lambda;
};
