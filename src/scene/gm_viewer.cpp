/*
 * Defines the two destructors and a default factory whose viewers do nothing.
 */
#include "scene/gm_viewer.h"

#include "scene/gm_viewer_factory.h"

GmViewer::~GmViewer() = default;

GmViewerFactory::~GmViewerFactory() = default;

GmViewer* GmViewerFactory::create(int /*x*/, int /*y*/, int /*w*/, int /*h*/) {
  return new GmViewer;
}
