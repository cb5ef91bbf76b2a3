#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "avatera_export.h"
#include "gm/av_referable.h"

class AvEvent;
class AvEventHandler;

// One handler per event type, types in byte order. It owns neither the events it dispatches
// nor the handlers given to addEventHandler; only those given to adoptEventHandler.
class AVATERA_API AvEventManager : public AvReferable {
 public:
  using HandlerMap = std::map<std::string, AvEventHandler*>;

  AvEventManager();
  AvEventManager(const AvEventManager&) = delete;
  AvEventManager& operator=(const AvEventManager&) = delete;
  ~AvEventManager();

  // The caller owns the new event.
  AvEvent* createEvent(const std::string& type, std::string parameters);
  // Runs the handler of the event's type synchronously; nothing when there is none. The time
  // is not used.
  void handleEvent(AvEvent* event, double time);
  // Replaces any handler of the type (without deleting it, unless the manager owns it).
  void addEventHandler(const std::string& type, AvEventHandler* handler);
  // As addEventHandler, and the manager owns the handler from now on: it is deleted once it is
  // replaced or removed, or with the manager. A handler that is running when that happens (its
  // own action replaced it) is deleted after the outermost dispatch ends.
  void adoptEventHandler(const std::string& type, AvEventHandler* handler);
  void removeEventHandler(const std::string& type);
  AvEventHandler* getEventHandler(const std::string& type);
  // Null outside [0, count).
  AvEventHandler* getEventHandlerByIndex(int index);
  int getNumEventHandlers() const { return static_cast<int>(_handlers.size()); }
  HandlerMap& getEventHandlers() { return _handlers; }

 private:
  // Lets go of the owned handler of the type, if any.
  void releaseOwned(const std::string& type);

  HandlerMap _handlers;
  std::map<std::string, std::unique_ptr<AvEventHandler>> _owned;
  std::vector<std::unique_ptr<AvEventHandler>> _retired;
  int _dispatchDepth = 0;
};
