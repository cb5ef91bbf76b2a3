#include "scene/av_event_manager.h"

#include <iterator>
#include <utility>

#include "scene/av_event_handler.h"
#include "skeleton/av_event.h"

AvEvent* AvEventManager::createEvent(const std::string& type, std::string parameters) {
  return new AvEvent(type, std::move(parameters));
}

void AvEventManager::handleEvent(AvEvent* event, double /*time*/) {
  if (!event) return;
  auto it = _handlers.find(event->getType());
  if (it == _handlers.end() || !it->second) return;
  it->second->executeAction(event);
}

void AvEventManager::addEventHandler(const std::string& type, AvEventHandler* handler) {
  _handlers[type] = handler;
}

void AvEventManager::removeEventHandler(const std::string& type) { _handlers.erase(type); }

AvEventHandler* AvEventManager::getEventHandler(const std::string& type) {
  auto it = _handlers.find(type);
  return it == _handlers.end() ? nullptr : it->second;
}

AvEventHandler* AvEventManager::getEventHandlerByIndex(int index) {
  if (index < 0 || index >= getNumEventHandlers()) return nullptr;
  return std::next(_handlers.begin(), index)->second;
}
