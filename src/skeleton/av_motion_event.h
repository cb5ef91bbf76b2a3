/*
 * Stores when an event fires and how: setters and getters touch only the members, so playback code
 * has to read the time and flags itself. A new event sits at 0 seconds, is enabled and is not
 * limited to once.
 */
#pragma once

#include <string>

#include "avatera_export.h"
#include "skeleton/av_event.h"

// An event attached to a motion at a time (seconds); the motion owns it.
class AVATERA_API AvMotionEvent : public AvEvent {
 public:
  AvMotionEvent() = default;

  void setTime(double time) { _time = time; }
  double getTime() const { return _time; }
  void setIsOnceOnly(bool once) { _onceOnly = once; }
  bool getIsOnceOnly() const { return _onceOnly; }
  void setEnabled(bool enabled) { _enabled = enabled; }
  bool isEnabled() const { return _enabled; }
  bool getEnabled() const { return _enabled; }
  void setMotionName(const std::string& name) { _motionName = name; }
  const std::string& getMotionName() const { return _motionName; }

 private:
  double _time = 0;
  bool _onceOnly = false;
  bool _enabled = true;
  std::string _motionName;
};
