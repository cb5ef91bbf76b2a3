#pragma once

#include <map>
#include <string>

class AvEvent;
class AvEventHandler;

// One handler per event type, types in byte order. It owns neither the handlers nor the
// events it dispatches.
class AvEventManager {
 public:
  using HandlerMap = std::map<std::string, AvEventHandler*>;

  // The caller owns the new event.
  AvEvent* createEvent(const std::string& type, std::string parameters);
  // Runs the handler of the event's type synchronously; nothing when there is none. The time
  // is not used.
  void handleEvent(AvEvent* event, double time);
  // Replaces any handler of the type (without deleting it).
  void addEventHandler(const std::string& type, AvEventHandler* handler);
  void removeEventHandler(const std::string& type);
  AvEventHandler* getEventHandler(const std::string& type);
  // Null outside [0, count).
  AvEventHandler* getEventHandlerByIndex(int index);
  int getNumEventHandlers() const { return static_cast<int>(_handlers.size()); }
  HandlerMap& getEventHandlers() { return _handlers; }

 private:
  HandlerMap _handlers;
};
