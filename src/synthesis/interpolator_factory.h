#pragma once

#include <string>

#include "avatera_export.h"

class DataInterpolator;

// A new, untrained interpolator of a type name: "KNN" (four neighbours among random blends kept
// 0.001 apart), "Inverse" (eight neighbours), "RBF" or "Barycentric"; null for any other name.
// The caller owns it. The example blend engine and the reach engines make theirs here.
AVATERA_API DataInterpolator* createDataInterpolator(const std::string& type);
