#pragma once

#include <string>

#include "avatera_export.h"
#include "gm/gm_mat.h"
#include "gm/gm_quat.h"
#include "gm/gm_vec.h"
#include "scene/av_pawn.h"

// The viewing camera: a pawn placed at its eye and turned the way it looks, with a look-at
// point, an up vector, a vertical field of view (radians), clip planes, an aspect ratio and a
// scale. The values live in members and are mirrored, clamped and without notification, in
// the "Basic" attributes ("posX".."posZ" for the eye, "centerX".."centerZ", "fov", "near",
// "far", "aspectRatio", "scale"); setting one of those attributes calls the matching setter.
class GmBox;
class GmInput;
class GmOutput;

class AVATERA_API GmCamera : public AvPawn {
 public:
  GmCamera();
  explicit GmCamera(const char* name);
  // A camera with the other's view (null: the default view).
  explicit GmCamera(const GmCamera* other);
  GmCamera(const GmVec& eye, const GmVec& center, const GmVec& up);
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

  void copyCamera(const GmCamera* c);

  // Turns the pawn the way the camera looks.
  void updateOrientation();
  GmMat& get_view_mat(GmMat& m) const;
  GmMat& get_perspective_mat(GmMat& m) const;
  // The picking ray through a window position (-1..1 on both axes), from the near plane to the
  // far one. A camera that cannot give one (scale 0, a singular view) gives the ray along its
  // line of sight, logged.
  void get_ray(float x, float y, GmVec& p1, GmVec& p2) const;
  // Frames the box: looks at its centre from +z, far enough for the field of view.
  void view_all(const GmBox& box, float fovy);
  // Pans so that the point under (x0, y0) on the plane through the center moves under (x1, y1).
  void apply_translation_from_mouse_motion(float x0, float y0, float x1, float y1);

  // These change the members only, not the pawn or the attributes, until a setter is called.
  GmCamera& operator*=(const GmQuat& q);
  GmCamera& operator+=(const GmVec& v);
  GmCamera& operator-=(const GmVec& v);

  // The text form: "eye", "center", "up" with three numbers, "fovy", "znear", "zfar",
  // "aspect", "scale" with one. Reading stops before the first other word, which stays for the
  // caller; false, with a log line, when a keyword's numbers are missing.
  void write(GmOutput& out) const;
  bool read(GmInput& in);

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
