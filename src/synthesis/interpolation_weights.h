#pragma once

#include <vector>

#include "avatera_export.h"
#include "synthesis/interpolation_example.h"

// Operations on weight lists shared by the interpolators. None allocates once its outputs (and
// scratch) have held as many entries before.

// count weights (at least 1) drawn from the process-wide 15-bit generator, each in
// [-0.02, 1.02] and summing to 1: the running sum bounds each draw, the last takes the rest.
AVATERA_API void randomWeights(int count, std::vector<float>& out);

// Inverse-distance weights of neighbours sorted by ascending distance: 1/d_i - 1/d_last,
// normalised, so the farthest neighbour gets 0. Neighbours at distance 0 share the weight
// between them; neighbours all equally far share it equally.
AVATERA_API void inverseDistanceWeights(const std::vector<float>& distances,
                                        std::vector<float>& out);

// Divides every weight by their sum; a list whose sum is 0 or not finite is left alone.
AVATERA_API void normalizeWeights(VecOfInterpWeight& weights);

// The example weights of a blend of data points: for every neighbour (i, w) and every entry
// (j, w_j) of data[i]'s weight list, w * w_j is added to example j; the examples with a
// non-zero sum come out in ascending j, normalised. Neighbours and entries naming nothing are
// skipped. accumulator is scratch.
AVATERA_API void blendExampleWeights(const std::vector<InterpolationExample*>& data,
                                     const VecOfInterpWeight& neighbours, VecOfInterpWeight& out,
                                     std::vector<float>& accumulator);

// The k candidates nearest to point, as (candidate index, square root of the Euclidean
// distance), ascending, a later candidate after an equally near earlier one. Candidates whose
// parameter has another length than the point are passed over. Returns how many were found.
AVATERA_API int bruteForceNearest(VecOfInterpWeight& out, int k,
                                  const std::vector<InterpolationExample*>& candidates,
                                  const std::vector<double>& point);

AVATERA_API void splitInterpWeights(const VecOfInterpWeight& weights, std::vector<float>& values,
                                    std::vector<int>& indices);
AVATERA_API void joinInterpWeights(VecOfInterpWeight& out, const std::vector<int>& indices,
                                   const std::vector<float>& values);
