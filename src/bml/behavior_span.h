#pragma once

#include "avatera_export.h"
#include "bml/bml_time.h"

namespace BML {

// The time span of a behaviour or of a whole block; start is unset for an empty span.
struct AVATERA_API BehaviorSpan {
  double start = TIME_UNSET;
  double end = TIME_UNSET;
  // A sync point lies at or beyond the persistence limit: the behaviour has no natural end.
  bool persistent = false;

  void unionWith(const BehaviorSpan& other);
};

}  // namespace BML
