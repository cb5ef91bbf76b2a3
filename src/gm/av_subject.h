#pragma once

#include "avatera_export.h"
#include "gm/av_pointer_set.h"
#include "gm/av_referable.h"

class AvObserver;

// The observed half of the observer pattern. Registration is mirrored in the observer's
// dependency set, so whichever side dies first leaves no pointer to itself behind.
class AVATERA_API AvSubject : public AvReferable {
 public:
  AvSubject() = default;
  AvSubject(const AvSubject&) = delete;
  AvSubject& operator=(const AvSubject&) = delete;

  virtual void registerObserver(AvObserver* observer);
  virtual void unregisterObserver(AvObserver* observer);
  // Calls notify of every observer with this subject, in ascending address order.
  virtual void notifyObservers();

  virtual ~AvSubject();

  bool hasObserver(AvObserver* observer) const;
  const AvPointerSet<AvObserver>& getObservers() const { return _observers; }

 private:
  AvPointerSet<AvObserver> _observers;
};
