/*
 * Mirrors each registration on the observer's side, so that destruction can ask every remembered
 * subject to drop this observer.
 */
#include "gm/av_observer.h"

#include "gm/av_subject.h"

void AvObserver::addDependency(AvSubject* subject) { _dependencies.insert(subject); }

void AvObserver::removeDependency(AvSubject* subject) { _dependencies.erase(subject); }

void AvObserver::notify(AvSubject*) {}

bool AvObserver::hasDependency(AvSubject* subject) const {
  return _dependencies.count(subject) != 0;
}

AvObserver::~AvObserver() {
  // unregisterObserver calls back removeDependency, which edits the set being walked.
  const AvPointerSet<AvSubject> subjects = _dependencies;
  // The callback runs AvObserver::removeDependency even for a derived observer, whose own part is
  // already destroyed.
  for (AvSubject* subject : subjects) subject->unregisterObserver(this);
  _dependencies.clear();
}
