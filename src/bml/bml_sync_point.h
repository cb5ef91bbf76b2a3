#pragma once

#include <memory>

#include "avatera_export.h"
#include "bml/bml_text.h"
#include "bml/bml_time.h"

namespace BML {

class BmlRequest;
class SyncPoint;

// A group of sync points, such as the block start "bml:start". The block request owns its
// triggers; a trigger refers to its request weakly, and the request clears that reference when
// it goes.
class AVATERA_API TriggerEvent {
 public:
  TriggerEvent(const XmlString& name, const std::weak_ptr<BmlRequest>& request);

  // A new point of this trigger, unset, tied to parent with offset seconds when parent is set.
  std::shared_ptr<SyncPoint> addSyncPoint();
  std::shared_ptr<SyncPoint> addSyncPoint(const std::shared_ptr<SyncPoint>& parent, float offset);
  // Up to kBatchedSyncPoints new points, unset and without parent, made in one piece: each
  // keeps the piece alive. As they have no parent, they hold nothing else alive.
  static constexpr int kBatchedSyncPoints = 7;
  void addSyncPoints(std::shared_ptr<SyncPoint>* points, int count);

  const XmlString& name() const { return _name; }
  std::shared_ptr<BmlRequest> request() const { return _request.lock(); }
  void clearRequest() { _request.reset(); }
  void setSelf(const std::weak_ptr<TriggerEvent>& self) { _self = self; }

 private:
  XmlString _name;
  std::weak_ptr<BmlRequest> _request;
  std::weak_ptr<TriggerEvent> _self;
};

// One named time of a behaviour. With a parent its time is the parent's plus offset, once the
// parent's is known; without parent and time the behaviour's scheduler places it.
class AVATERA_API SyncPoint {
 public:
  SyncPoint(const std::weak_ptr<TriggerEvent>& trigger, const std::shared_ptr<SyncPoint>& parent,
            float offset);

  std::shared_ptr<TriggerEvent> trigger() const { return _trigger.lock(); }
  const std::shared_ptr<SyncPoint>& parent() const { return _parent; }
  float offset() const { return _offset; }
  // Before the point is resolved: its time becomes the parent's plus this.
  void setOffset(float offset) { _offset = offset; }

  double time = TIME_UNSET;

 private:
  friend class TriggerEvent;
  std::weak_ptr<TriggerEvent> _trigger;
  std::shared_ptr<SyncPoint> _parent;
  float _offset = 0.0f;
  std::weak_ptr<SyncPoint> _self;
};

using SyncPointPtr = std::shared_ptr<SyncPoint>;
using TriggerEventPtr = std::shared_ptr<TriggerEvent>;

}  // namespace BML
