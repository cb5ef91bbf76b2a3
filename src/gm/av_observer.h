#pragma once

#include "avatera_export.h"
#include "gm/av_pointer_set.h"

class AvSubject;

// The observing half of the observer pattern: remembers the subjects it depends on, so that
// its destruction can take itself out of every one of them.
class AVATERA_API AvObserver {
 public:
  AvObserver() = default;
  // Copying would list this observer in no subject while holding their pointers.
  AvObserver(const AvObserver&) = delete;
  AvObserver& operator=(const AvObserver&) = delete;

  // Both only edit this side; AvSubject::registerObserver/unregisterObserver call them back.
  virtual void addDependency(AvSubject* subject);
  virtual void removeDependency(AvSubject* subject);
  virtual void notify(AvSubject* subject);

  // Virtual so that deleting any observer through a base pointer runs the derived destructor.
  virtual ~AvObserver();

  bool hasDependency(AvSubject* subject) const;
  const AvPointerSet<AvSubject>& getDependencies() const { return _dependencies; }

 private:
  AvPointerSet<AvSubject> _dependencies;
};
