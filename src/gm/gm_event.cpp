#include "gm/gm_event.h"

GmEvent::GmEvent() { init(); }

void GmEvent::init() {
  type = EventNone;
  key = button = width = height = 0;
  shift = ctrl = alt = button1 = button2 = button3 = false;
  pixel_size = 0.05f;
}

void GmEvent::init_lmouse() {
  type = EventNone;
  key = button = width = height = 0;
  shift = ctrl = alt = button1 = button2 = button3 = false;
  lmousex = mousex;
  lmousey = mousey;
  mousex = mousey = 0;
  pressure = wheel = 0;
}

const char* GmEvent::type_name() const {
  switch (type) {
    case EventNone: return "none";
    case EventPush: return "push";
    case EventDrag: return "drag";
    case EventRelease: return "release";
    case EventKeyboard: return "keyboard";
    default: return "undefined?!";
  }
}
