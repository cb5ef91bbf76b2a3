/*
 * Grows a span to cover another; another without a start leaves it as it is, persistent flag
 * included.
 */
#include "bml/behavior_span.h"

#include <algorithm>

namespace BML {

void BehaviorSpan::unionWith(const BehaviorSpan& other) {
  if (!isTimeSet(other.start)) return;
  if (!isTimeSet(start)) {
    *this = other;
    return;
  }
  start = std::min(start, other.start);
  end = std::max(end, other.end);
  persistent = persistent || other.persistent;
}

}  // namespace BML
