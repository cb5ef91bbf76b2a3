#pragma once

#include "avatera_export.h"
#include "gm/gm_vec.h"
#include "gm/gm_vec2.h"

// An input event as a viewer fills it and the event action hands it to editor nodes, with the
// mouse position (normalised window coordinates), the picking ray through it and the point under
// it, now and at the previous event. The event action moves the ray and the points into each
// editor's frame; the rest is the host's own state, copied along but not read by the engine.
class AVATERA_API GmEvent {
 public:
  // Prefixed: X11 headers define None and the like as macros.
  enum Type { EventNone = 0, EventPush = 1, EventDrag = 2, EventRelease = 4, EventKeyboard = 5 };

  GmEvent();
  void init();
  // Starts a new mouse event: the current position becomes the previous one.
  void init_lmouse();

  float mousedx() const { return mousex - lmousex; }
  float mousedy() const { return mousey - lmousey; }
  bool mouse_event() const { return type == EventPush || type == EventDrag || type == EventRelease; }
  const char* type_name() const;

  int type = EventNone;
  float mousex = 0, mousey = 0;
  float lmousex = 0, lmousey = 0;
  // Host state: pressure and wheel, the keys and buttons held, the window's size.
  float pressure = 0, wheel = 0;
  int key = 0, button = 0, width = 0, height = 0;
  bool shift = false, ctrl = false, alt = false, button1 = false, button2 = false, button3 = false;
  GmVec ray_a{0, 0, 0}, ray_b{1, 0, 0};
  GmVec lray_a{0, 0, 0}, lray_b{1, 0, 0};
  GmVec mousep{0, 0, 0}, lmousep{0, 0, 0};
  float pixel_size = 0.05f;
};
