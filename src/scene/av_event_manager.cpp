/*
 * Finds one handler per event type and runs it. _handlers holds the raw pointers used for look-up
 * and dispatch, and _owned the subset the manager deletes. Replacing or removing an owned handler
 * goes through releaseOwned, which parks it in _retired while a dispatch is running.
 */
#include "scene/av_event_manager.h"

#include <iterator>
#include <utility>

#include "scene/av_event_handler.h"
#include "skeleton/av_event.h"

AvEventManager::AvEventManager() = default;

AvEventManager::~AvEventManager() = default;

AvEvent* AvEventManager::createEvent(const std::string& type, std::string parameters) {
  return new AvEvent(type, std::move(parameters));
}

void AvEventManager::handleEvent(AvEvent* event, double /*time*/) {
  if (!event) return;
  auto it = _handlers.find(event->getType());
  if (it == _handlers.end() || !it->second) return;
  // A depth, not a flag, since a handler may dispatch another event: 1, 2, 1, 0, with _retired
  // emptied only at 0.
  _dispatchDepth++;
  it->second->executeAction(event);
  _dispatchDepth--;
  if (_dispatchDepth == 0) _retired.clear();
}

void AvEventManager::addEventHandler(const std::string& type, AvEventHandler* handler) {
  auto owned = _owned.find(type);
  // Adding the handler already owned keeps it; releasing it would leave the map pointing at a
  // deleted object.
  if (owned != _owned.end() && owned->second.get() != handler) releaseOwned(type);
  _handlers[type] = handler;
}

void AvEventManager::adoptEventHandler(const std::string& type, AvEventHandler* handler) {
  addEventHandler(type, handler);
  // An entry still present here holds this same handler, so it is not wrapped twice.
  if (handler && !_owned.count(type)) _owned[type].reset(handler);
}

void AvEventManager::removeEventHandler(const std::string& type) {
  releaseOwned(type);
  _handlers.erase(type);
}

void AvEventManager::releaseOwned(const std::string& type) {
  auto owned = _owned.find(type);
  if (owned == _owned.end()) return;
  std::unique_ptr<AvEventHandler> handler = std::move(owned->second);
  _owned.erase(owned);
  if (_dispatchDepth > 0) _retired.push_back(std::move(handler));
}

AvEventHandler* AvEventManager::getEventHandler(const std::string& type) {
  auto it = _handlers.find(type);
  return it == _handlers.end() ? nullptr : it->second;
}

AvEventHandler* AvEventManager::getEventHandlerByIndex(int index) {
  if (index < 0 || index >= getNumEventHandlers()) return nullptr;
  return std::next(_handlers.begin(), index)->second;
}
