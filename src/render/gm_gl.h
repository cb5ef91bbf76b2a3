#pragma once

#include "avatera_export.h"

class GmColor;
class GmLight;
class GmMat;
class GmOutput;
class GmPolygon;
class GmQuat;
class GmSnShapeBase;
class GmVec;
struct GmMaterial;

// Toolkit values to OpenGL, in the host's current GL context (immediate mode). Named after
// the GL calls they wrap.
AVATERA_API void glNormal(const GmVec& n);
AVATERA_API void glVertex(const GmVec& v);
AVATERA_API void glVertex(float x, float y, float z);
AVATERA_API void glVertex(float x, float y);
AVATERA_API void glVertex(const GmVec& a, const GmVec& b);
AVATERA_API void glVertex(float ax, float ay, float az, float bx, float by, float bz);
AVATERA_API void glVertex(const GmVec& a, const GmVec& b, const GmVec& c);
AVATERA_API void glVertex(const GmVec& a, const GmVec& b, const GmVec& c, const GmVec& d);
// Six quads with outward normals, counter-clockwise from outside: +z, -z, +x, -x, +y, -y.
AVATERA_API void glDrawBox(const GmVec& a, const GmVec& b);
AVATERA_API void glClearColor(const GmColor& c);
AVATERA_API void glColor(const GmColor& c);
// Light n is GL_LIGHT0 + n for n in 0..6, GL_LIGHT7 for any other n; enables it.
AVATERA_API void glLight(int n, const GmLight& l, bool with_position = true);
AVATERA_API void glLightPos(int n, const GmLight& l);
AVATERA_API void glMaterial(const GmMaterial& m);
AVATERA_API void glMultMatrix(const GmMat& m);
AVATERA_API void glLoadMatrix(const GmMat& m);
AVATERA_API void glTranslate(const GmVec& v);
AVATERA_API void glScale(float s);
AVATERA_API void glRotate(const GmQuat& q);
AVATERA_API void glLookAt(const GmVec& eye, const GmVec& center, const GmVec& up);
// fovy in radians.
AVATERA_API void glPerspective(float fovy, float aspect, float znear, float zfar);
AVATERA_API void glGetViewMatrix(GmMat& m);
AVATERA_API void glGetProjectionMatrix(GmMat& m);
AVATERA_API const char* glLastErrorText();
// The implementation's limits, strings and extensions.
AVATERA_API void glPrintInfo(GmOutput& out);

// The drawing of each shape node, registered with the GL render action by shape name.
class AVATERA_API GmGlRenderFuncs {
 public:
  static void render_model(GmSnShapeBase* s);
  static void render_lines(GmSnShapeBase* s);
  static void render_points(GmSnShapeBase* s);
  static void render_box(GmSnShapeBase* s);
  static void render_sphere(GmSnShapeBase* s);
  static void render_cylinder(GmSnShapeBase* s);
  static void render_polygon(GmSnShapeBase* s);
  static void render_polygons(GmSnShapeBase* s);
  // The colour surface's model, one material per vertex.
  static void render_color_surf(GmSnShapeBase* s);
};
