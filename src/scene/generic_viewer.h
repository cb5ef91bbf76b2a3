#pragma once

#include <string>

#include "avatera_export.h"
#include "scene/gm_viewer.h"

// The viewer that shows nothing: what scripts may make when no host window is wanted. Every
// operation does nothing; the window placement is ignored.
class AVATERA_API GenericViewer : public GmViewer {
 public:
  GenericViewer() = default;
  GenericViewer(int /*x*/, int /*y*/, int /*w*/, int /*h*/) {}
  using GmViewer::label_viewer;
  virtual void label_viewer(std::string /*label*/) {}
  virtual void update_viewer() {}
};

// Makes and destroys generic viewers.
class AVATERA_API GenericViewerFactory {
 public:
  virtual ~GenericViewerFactory() = default;
  virtual GenericViewer* create(int x, int y, int w, int h) { return new GenericViewer(x, y, w, h); }
  // A null viewer is ignored.
  virtual void destroy(GenericViewer* viewer) { delete viewer; }
};
