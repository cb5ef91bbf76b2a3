#pragma once

#include "gm/av_observer.h"

// Counts the observer callbacks it receives and remembers the last notifying subject.
class AvTestCountingObserver : public AvObserver {
 public:
  void addDependency(AvSubject* subject) override {
    ++added;
    AvObserver::addDependency(subject);
  }
  void removeDependency(AvSubject* subject) override {
    ++removed;
    AvObserver::removeDependency(subject);
  }
  void notify(AvSubject* subject) override {
    ++notified;
    last = subject;
  }

  int added = 0;
  int removed = 0;
  int notified = 0;
  AvSubject* last = nullptr;
};
