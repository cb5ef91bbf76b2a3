#include "gm/av_subject.h"

#include <cstddef>

#include "gm/av_observer.h"

void AvSubject::registerObserver(AvObserver* observer) {
  if (!_observers.insert(observer)) return;
  observer->addDependency(this);
}

void AvSubject::unregisterObserver(AvObserver* observer) {
  if (_observers.erase(observer) == 0) return;
  observer->removeDependency(this);
}

void AvSubject::notifyObservers() {
  // An observer may unregister itself or others from inside notify; walk a snapshot and skip
  // whoever has left meanwhile, so no departed (possibly deleted) observer is called.
  // Nearly every subject has at most a few observers (an attribute: its owner), so the
  // snapshot lives on the stack and notifying allocates nothing.
  constexpr std::size_t kInline = 8;
  if (_observers.empty()) return;
  if (_observers.size() <= kInline) {
    AvObserver* snapshot[kInline];
    std::size_t count = 0;
    for (AvObserver* observer : _observers) snapshot[count++] = observer;
    for (std::size_t i = 0; i < count; i++) {
      if (_observers.count(snapshot[i]) != 0) snapshot[i]->notify(this);
    }
    return;
  }
  const AvPointerSet<AvObserver> snapshot = _observers;
  for (AvObserver* observer : snapshot) {
    if (_observers.count(observer) != 0) observer->notify(this);
  }
}

bool AvSubject::hasObserver(AvObserver* observer) const {
  return _observers.count(observer) != 0;
}

AvSubject::~AvSubject() {
  const AvPointerSet<AvObserver> observers = _observers;
  for (AvObserver* observer : observers) observer->removeDependency(this);
  _observers.clear();
}
