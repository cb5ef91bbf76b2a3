#pragma once

#include "avatera_export.h"

class GmViewer;

// Makes the host's viewers. The scene owns the factory it is given (AvScene::setViewerFactory)
// and hands each viewer it made back through reset or remove when it is cleaned up.
class AVATERA_API GmViewerFactory {
 public:
  virtual ~GmViewerFactory();
  // The default makes a viewer that does nothing; the window placement is ignored.
  virtual GmViewer* create(int x, int y, int w, int h);
  virtual void remove(GmViewer* /*viewer*/) {}
  virtual void reset(GmViewer* /*viewer*/) {}
};
