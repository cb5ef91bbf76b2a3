#pragma once

#include <string>

#include "avatera_export.h"
#include "gm/gm_mat.h"
#include "gm/gm_vec.h"
#include "scene/av_pawn.h"

// The viewing camera: a pawn placed at its eye and turned the way it looks, with a look-at
// point, an up vector, a vertical field of view (radians), clip planes, an aspect ratio and a
// scale. The values live in members and are mirrored, clamped and without notification, in
// the "Basic" attributes ("posX".."posZ" for the eye, "centerX".."centerZ", "fov", "near",
// "far", "aspectRatio", "scale"); setting one of those attributes calls the matching setter.
class AVATERA_API GmCamera : public AvPawn {
 public:
  GmCamera();
  explicit GmCamera(const char* name);
  ~GmCamera() override;

  // Eye (0, 0, 2) looking at the origin, up (0, 1, 0), 60 degrees, clip planes 1 and 10000,
  // aspect 1, scale 1.
  void init();
  // init, then the eye at (0, 166, 185) looking at (0, 92, 0).
  void reset();
  // Logs the eye, center, up vector, field of view, clip planes, aspect ratio and scale.
  void print() const;

  // Moves the pawn to the eye as well.
  void setEye(float x, float y, float z);
  void setCenter(float x, float y, float z);
  void setUpVector(const GmVec& up);
  void setFov(float fovy);
  void setNearPlane(float znear);
  void setFarPlane(float zfar);
  void setAspectRatio(float aspect);
  void setScale(float scale);

  const GmVec& getEye() const { return _eye; }
  const GmVec& getCenter() const { return _center; }
  const GmVec& getUpVector() const { return _up; }
  float getFov() const { return _fovy; }
  float getNearPlane() const { return _znear; }
  float getFarPlane() const { return _zfar; }
  float getAspectRatio() const { return _aspect; }
  float getScale() const { return _scale; }

  // Turns the pawn the way the camera looks.
  void updateOrientation();
  GmMat& get_view_mat(GmMat& m) const;

  void notify(AvSubject* subject) override;

 private:
  void defineAttributes();
  void mirror(const char* attributeName, float value);
  void store(float& member, const char* attributeName, float value);

  GmVec _eye;
  GmVec _center;
  GmVec _up;
  float _fovy = 0.0f;
  float _znear = 0.0f;
  float _zfar = 0.0f;
  float _aspect = 0.0f;
  float _scale = 0.0f;
};
