/*
 * Makes the sync points of a trigger, singly with an optional parent or several in one allocation,
 * and gives each one weak references to its trigger and to itself.
 */
#include "bml/bml_sync_point.h"

namespace BML {

TriggerEvent::TriggerEvent(const XmlString& name, const std::weak_ptr<BmlRequest>& request)
    : _name(name), _request(request) {}

std::shared_ptr<SyncPoint> TriggerEvent::addSyncPoint() { return addSyncPoint(nullptr, 0.0f); }

std::shared_ptr<SyncPoint> TriggerEvent::addSyncPoint(const std::shared_ptr<SyncPoint>& parent,
                                                      float offset) {
  // Without a parent there is nothing to be offset from, so the offset is stored as 0.
  auto point = std::make_shared<SyncPoint>(_self, parent, parent ? offset : 0.0f);
  point->_self = point;
  return point;
}

void TriggerEvent::addSyncPoints(std::shared_ptr<SyncPoint>* points, int count) {
  struct Batch {
    explicit Batch(const std::weak_ptr<TriggerEvent>& trigger)
        : points{SyncPoint(trigger, nullptr, 0.0f), SyncPoint(trigger, nullptr, 0.0f),
                 SyncPoint(trigger, nullptr, 0.0f), SyncPoint(trigger, nullptr, 0.0f),
                 SyncPoint(trigger, nullptr, 0.0f), SyncPoint(trigger, nullptr, 0.0f),
                 SyncPoint(trigger, nullptr, 0.0f)} {}
    SyncPoint points[kBatchedSyncPoints];
  };
  if (count > kBatchedSyncPoints) count = kBatchedSyncPoints;
  if (count <= 0) return;
  auto batch = std::make_shared<Batch>(_self);
  for (int k = 0; k < count; ++k) {
    // Each pointer shares ownership of the whole batch while pointing at its own element, so one
    // surviving point keeps all seven in memory. Larger counts are cut to seven, and array entries
    // beyond that stay untouched.
    points[k] = std::shared_ptr<SyncPoint>(batch, &batch->points[k]);
    batch->points[k]._self = points[k];
  }
}

SyncPoint::SyncPoint(const std::weak_ptr<TriggerEvent>& trigger,
                     const std::shared_ptr<SyncPoint>& parent, float offset)
    : _trigger(trigger), _parent(parent), _offset(offset) {}

}  // namespace BML
