#include "bml/bml_sync_point.h"

namespace BML {

TriggerEvent::TriggerEvent(const XmlString& name, const std::weak_ptr<BmlRequest>& request)
    : _name(name), _request(request) {}

std::shared_ptr<SyncPoint> TriggerEvent::addSyncPoint() { return addSyncPoint(nullptr, 0.0f); }

std::shared_ptr<SyncPoint> TriggerEvent::addSyncPoint(const std::shared_ptr<SyncPoint>& parent,
                                                      float offset) {
  auto point = std::make_shared<SyncPoint>(_self, parent, parent ? offset : 0.0f);
  point->_self = point;
  return point;
}

SyncPoint::SyncPoint(const std::weak_ptr<TriggerEvent>& trigger,
                     const std::shared_ptr<SyncPoint>& parent, float offset)
    : _trigger(trigger), _parent(parent), _offset(offset) {}

}  // namespace BML
