#pragma once

#include <string>

#include "avatera_export.h"

// The scene's terrain as the scene and the commands see it: a heightfield read from an image,
// placed in the world by a scale and an origin. The terrain subsystem, a layer above the scene,
// implements it and installs its factory on the scene (AvScene::setHeightfieldFactory).
class AVATERA_API AvHeightfield {
 public:
  virtual ~AvHeightfield() = default;

  // Replaces the terrain by the image's, with the default placement (scale 100 on each axis,
  // origin 0). False, after a log line, when the file cannot be read; the terrain is then left
  // as it was.
  virtual bool load(const std::string& path) = 0;
  // Each marks the derived surface data stale.
  virtual void set_scale(float x, float y, float z) = 0;
  virtual void set_origin(float x, float y, float z) = 0;
  // Centres the terrain on the world origin, with its height there at 0.
  virtual void set_auto_origin() = 0;
  // The height at (x, z), over the triangle of the grid cell there; the surface normal goes to
  // normal (three floats) when one is given.
  virtual float get_elevation(float x, float z, float* normal) = 0;
  // Draws the surface with the current OpenGL context, as lines when wireframe is set.
  virtual void render(int /*wireframe*/) {}
};
