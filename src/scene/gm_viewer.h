#pragma once

#include "avatera_export.h"
#include "gm/av_referable.h"

class GmCamera;
class GmSn;

// A window a host draws the scene in. The engine draws nothing itself: a host that wants a
// window implements what it needs of this and supplies it through a GmViewerFactory; every
// default does nothing.
class AVATERA_API GmViewer : public AvReferable {
 public:
  virtual ~GmViewer();
  virtual void set_camera(const GmCamera* /*camera*/) {}
  virtual GmCamera* get_camera() { return nullptr; }
  virtual void view_all() {}
  virtual void render() {}
  virtual void makeGLContext() {}
  virtual void label_viewer(const char* /*label*/) {}
  virtual GmSn* root() { return nullptr; }
  virtual void root(GmSn* /*node*/) {}
  virtual void show_viewer() {}
  virtual void hide_viewer() {}
};
