/*
 * Draws toolkit shapes with fixed-function, immediate-mode OpenGL and turns toolkit values into
 * the calls this needs. Small wrappers come first; the render functions then cast a node to its
 * concrete shape, set colour, culling and polygon mode, and send vertices between glBegin and
 * glEnd. Nothing is stored here: the shared state is that of the GL context, which must be
 * current. Line width, point size and the matrix stack are put back after use, while other state,
 * such as disabled lighting, stays for whatever is drawn next.
 */
#include "render/gm_gl.h"

#include <GL/glew.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "gm/gm_box.h"
#include "gm/gm_color.h"
#include "gm/gm_cylinder.h"
#include "gm/gm_input.h"
#include "gm/gm_light.h"
#include "gm/gm_lines.h"
#include "gm/gm_mat.h"
#include "gm/gm_model.h"
#include "gm/gm_output.h"
#include "gm/gm_points.h"
#include "gm/gm_polygon.h"
#include "gm/gm_polygons.h"
#include "gm/gm_quat.h"
#include "gm/gm_sn_color_surf.h"
#include "gm/gm_sn_shape.h"
#include "gm/gm_sphere.h"
#include "render/avm_texture_manager.h"

void glNormal(const GmVec& n) { glNormal3f(n.x, n.y, n.z); }
void glVertex(const GmVec& v) { glVertex3f(v.x, v.y, v.z); }
void glVertex(float x, float y, float z) { glVertex3f(x, y, z); }
void glVertex(float x, float y) { glVertex2f(x, y); }
void glVertex(const GmVec& a, const GmVec& b) {
  glVertex(a);
  glVertex(b);
}
void glVertex(float ax, float ay, float az, float bx, float by, float bz) {
  glVertex3f(ax, ay, az);
  glVertex3f(bx, by, bz);
}
void glVertex(const GmVec& a, const GmVec& b, const GmVec& c) {
  glVertex(a);
  glVertex(b);
  glVertex(c);
}
void glVertex(const GmVec& a, const GmVec& b, const GmVec& c, const GmVec& d) {
  glVertex(a, b, c);
  glVertex(d);
}

// a must hold the smaller coordinate on each axis. The normals are fixed, so swapping the corners
// on one axis would mirror the box, reverse its winding and let culling remove the outer sides.
void glDrawBox(const GmVec& a, const GmVec& b) {
  glBegin(GL_QUADS);
  glNormal3f(0, 0, 1);
  glVertex(GmVec(a.x, a.y, b.z), GmVec(b.x, a.y, b.z), GmVec(b.x, b.y, b.z), GmVec(a.x, b.y, b.z));
  glNormal3f(0, 0, -1);
  glVertex(GmVec(a.x, a.y, a.z), GmVec(a.x, b.y, a.z), GmVec(b.x, b.y, a.z), GmVec(b.x, a.y, a.z));
  glNormal3f(1, 0, 0);
  glVertex(GmVec(b.x, a.y, a.z), GmVec(b.x, b.y, a.z), GmVec(b.x, b.y, b.z), GmVec(b.x, a.y, b.z));
  glNormal3f(-1, 0, 0);
  glVertex(GmVec(a.x, a.y, a.z), GmVec(a.x, a.y, b.z), GmVec(a.x, b.y, b.z), GmVec(a.x, b.y, a.z));
  glNormal3f(0, 1, 0);
  glVertex(GmVec(a.x, b.y, a.z), GmVec(a.x, b.y, b.z), GmVec(b.x, b.y, b.z), GmVec(b.x, b.y, a.z));
  glNormal3f(0, -1, 0);
  glVertex(GmVec(a.x, a.y, a.z), GmVec(b.x, a.y, a.z), GmVec(b.x, a.y, b.z), GmVec(a.x, a.y, b.z));
  glEnd();
}

// GL wants channels from 0 to 1, so 51 becomes 0.2 and 255 becomes 1.
void glClearColor(const GmColor& c) { ::glClearColor(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f); }
void glColor(const GmColor& c) { glColor4ub(c.r, c.g, c.b, c.a); }

namespace {

GLenum light_id(int n) { return n >= 0 && n <= 6 ? GLenum(GL_LIGHT0 + n) : GLenum(GL_LIGHT7); }

void color4(const GmColor& c, float* f) {
  f[0] = c.r / 255.0f;
  f[1] = c.g / 255.0f;
  f[2] = c.b / 255.0f;
  f[3] = c.a / 255.0f;
}

}  // namespace

// The fourth coordinate makes the light a direction at 0 and a point in space at 1. GL transforms
// it by the modelview matrix in force at this call, so load that matrix first.
void glLightPos(int n, const GmLight& l) {
  const float p[4] = {l.position.x, l.position.y, l.position.z, l.directional ? 0.0f : 1.0f};
  glLightfv(light_id(n), GL_POSITION, p);
}

// Without with_position the light keeps the position GL already holds, but the spot direction is
// still sent and transformed by the current modelview matrix. GL_LIGHTING itself is left to the
// caller.
void glLight(int n, const GmLight& l, bool with_position) {
  const GLenum id = light_id(n);
  glLightf(id, GL_SPOT_EXPONENT, l.spot_exponent);
  const float dir[3] = {l.spot_direction.x, l.spot_direction.y, l.spot_direction.z};
  glLightfv(id, GL_SPOT_DIRECTION, dir);
  glLightf(id, GL_SPOT_CUTOFF, l.spot_cutoff);
  glLightf(id, GL_CONSTANT_ATTENUATION, l.constant_attenuation);
  glLightf(id, GL_LINEAR_ATTENUATION, l.linear_attenuation);
  glLightf(id, GL_QUADRATIC_ATTENUATION, l.quadratic_attenuation);
  float c[4];
  color4(l.ambient, c);
  glLightfv(id, GL_AMBIENT, c);
  color4(l.diffuse, c);
  glLightfv(id, GL_DIFFUSE, c);
  color4(l.specular, c);
  glLightfv(id, GL_SPECULAR, c);
  if (with_position) glLightPos(n, l);
  glEnable(id);
}

void glMaterial(const GmMaterial& m) {
  float c[4];
  color4(m.diffuse, c);
  glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, c);
  color4(m.ambient, c);
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, c);
  color4(m.specular, c);
  glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, c);
  color4(m.emission, c);
  glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, c);
  glMateriali(GL_FRONT_AND_BACK, GL_SHININESS, int(m.shininess));
}

void glMultMatrix(const GmMat& m) { glMultMatrixf(m); }
void glLoadMatrix(const GmMat& m) { glLoadMatrixf(m); }
void glTranslate(const GmVec& v) { glTranslatef(v.x, v.y, v.z); }
void glScale(float s) { glScalef(s, s, s); }

void glRotate(const GmQuat& q) {
  GmMat m;
  glMultMatrix(q.get_mat(m));
}

void glLookAt(const GmVec& eye, const GmVec& center, const GmVec& up) {
  GmMat m;
  m.look_at(eye, center, up);
  glMultMatrix(m);
}

// e is half the height of the near plane: fovy of pi/2 and znear 0.1 give 0.1, and with aspect 2
// the sides lie at -0.2 and 0.2. glFrustum refuses distances that are not positive or that are
// equal.
void glPerspective(float fovy, float aspect, float znear, float zfar) {
  const double e = std::tan(fovy / 2.0) * znear;
  glFrustum(-e * aspect, e * aspect, -e, e, znear, zfar);
}

void glGetViewMatrix(GmMat& m) { glGetFloatv(GL_MODELVIEW_MATRIX, m); }
void glGetProjectionMatrix(GmMat& m) { glGetFloatv(GL_PROJECTION_MATRIX, m); }

// glGetError clears the flag it returns, so a second call no longer reports the same occurrence.
const char* glLastErrorText() {
  switch (glGetError()) {
    case GL_NO_ERROR: return "no error";
    case GL_INVALID_ENUM: return "invalid enum";
    case GL_INVALID_VALUE: return "invalid value";
    case GL_INVALID_OPERATION: return "invalid operation";
    case GL_STACK_OVERFLOW: return "stack overflow";
    case GL_STACK_UNDERFLOW: return "stack underflow";
    case GL_OUT_OF_MEMORY: return "out of memory";
    default: return "error not recognized";
  }
}

// Reads the pending error before the queries, so the first line tells of earlier calls and not of
// a query this context refuses.
void glPrintInfo(GmOutput& out) {
  out << "Last Error : " << glLastErrorText() << "\n";
  auto integer = [&](const char* label, GLenum what) {
    GLint v = 0;
    glGetIntegerv(what, &v);
    out << label << int(v) << "\n";
  };
  GLboolean stereo = GL_FALSE;
  glGetBooleanv(GL_STEREO, &stereo);
  out << "GL_STEREO : " << int(stereo) << "\n";
  integer("GL_MAX_LIGHTS : ", GL_MAX_LIGHTS);
  integer("GL_MAX_LIST_NESTING : ", GL_MAX_LIST_NESTING);
  GLint dims[2] = {0, 0};
  glGetIntegerv(GL_MAX_VIEWPORT_DIMS, dims);
  out << "GL_MAX_VIEWPORT_DIMS : (" << int(dims[0]) << "," << int(dims[1]) << ")\n";
  integer("GL_MAX_MODELVIEW_STACK_DEPTH (>=32) : ", GL_MAX_MODELVIEW_STACK_DEPTH);
  integer("GL_MAX_PROJECTION_STACK_DEPTH : ", GL_MAX_PROJECTION_STACK_DEPTH);
  integer("GL_MAX_ATTRIB_STACK_DEPTH : ", GL_MAX_ATTRIB_STACK_DEPTH);
  integer("GL_MAX_NAME_STACK_DEPTH : ", GL_MAX_NAME_STACK_DEPTH);
  integer("GL_MAX_TEXTURE_STACK_DEPTH : ", GL_MAX_TEXTURE_STACK_DEPTH);
  integer("GL_MAX_TEXTURE_SIZE : ", GL_MAX_TEXTURE_SIZE);
  integer("GL_MAX_CLIP_PLANES : ", GL_MAX_CLIP_PLANES);
  integer("GL_MAX_EVAL_ORDER : ", GL_MAX_EVAL_ORDER);
  integer("GL_MAX_PIXEL_MAP_TABLE : ", GL_MAX_PIXEL_MAP_TABLE);
  integer("GL_ACCUM_REG_BITS : ", GL_ACCUM_RED_BITS);
  integer("GL_ACCUM_GREEN_BITS : ", GL_ACCUM_GREEN_BITS);
  integer("GL_ACCUM_BLUE_BITS : ", GL_ACCUM_BLUE_BITS);
  integer("GL_ACCUM_ALPHA_BITS : ", GL_ACCUM_ALPHA_BITS);
  auto text = [](GLenum what) {
    const GLubyte* s = glGetString(what);
    return s ? reinterpret_cast<const char*>(s) : "";
  };
  out << "GL_VENDOR : " << text(GL_VENDOR) << "\n";
  out << "GL_RENDERER : " << text(GL_RENDERER) << "\n";
  out << "GL_VERSION : " << text(GL_VERSION) << "\n";
  out << "GL_EXTENSIONS : \n";
  const std::string extensions = text(GL_EXTENSIONS);
  GmInput in(extensions.c_str(), 0);
  in.lowercase_tokens(false);
  GmString token;
  int k = 0;
  // Names hold underscores and digits: whole words between blanks, not tokenizer names.
  size_t at = 0;
  // Cuts at blanks: in "GL_A GL_B " the names start at 0 and 5, then at reaches 10, the size, and
  // the loop ends. Two blanks in a row give an empty name, which is not counted.
  while (at < extensions.size()) {
    const size_t end = extensions.find(' ', at);
    const std::string name = extensions.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (!name.empty()) out << "  " << ++k << ": " << name.c_str() << "\n";
    // After the last name end is npos, and adding 1 would wrap to 0 and start the list again.
    if (end == std::string::npos) break;
    at = end + 1;
  }
}

// ---- shapes

namespace {

void polygon_mode(gmRenderMode mode) {
  if (mode == 3) {
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  } else if (mode == 4) {
    glPolygonMode(GL_FRONT_AND_BACK, GL_POINT);
  } else if (mode <= 2) {
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  }
}

// Sphere and cylinder: flat and filled in mode 2, wire in 3, points in 4, else smooth and filled.
void solid_mode(gmRenderMode mode) {
  glShadeModel(mode == 2 ? GL_FLAT : GL_SMOOTH);
  // Mode 4 leaves the polygon mode alone: the sphere and the cylinder then send GL_POINTS, which
  // it does not affect.
  if (mode == 2) {
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  } else if (mode == 3) {
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  } else if (mode != 4) {
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  }
}

// Culled, with the node's material, shaded and filled as its mode says.
gmRenderMode begin_solid(GmSnShapeBase* s) {
  // With culling on, and GL's usual counter-clockwise front, the callers must wind their faces
  // counter-clockwise seen from outside or these vanish.
  glEnable(GL_CULL_FACE);
  glMaterial(s->material());
  solid_mode(s->render_mode());
  return s->render_mode();
}

// The normal goes first, because glVertex takes whatever normal is current. Indices are used
// unchecked, so they must lie inside the model's arrays.
void corner(const GmModel& m, size_t f, int c, bool normals) {
  if (normals) glNormal(m.normals[size_t(m.face_normals[f][c])]);
  glVertex(m.vertices[size_t(m.faces[f][c])]);
}

void flat_face(const GmModel& m, size_t f) {
  glNormal(m.face_normal(int(f)));
  glVertex(m.vertices[size_t(m.faces[f].a)], m.vertices[size_t(m.faces[f].b)], m.vertices[size_t(m.faces[f].c)]);
}

}  // namespace

// Draws the whole model with one material: in a single batch when it names no material groups,
// otherwise group by group, with a texture where one is ready.
void GmGlRenderFuncs::render_model(GmSnShapeBase* s) {
  // Joints and deformable meshes share their models through GmSnSharedShape.
  auto* shared = dynamic_cast<GmSnSharedShape<GmModel>*>(s);
  const GmModel& m = shared ? shared->shape() : static_cast<GmSnShape<GmModel>*>(s)->shape();
  if (m.faces.empty()) return;
  glShadeModel(GL_SMOOTH);
  if (m.culling) {
    glEnable(GL_CULL_FACE);
  } else {
    glDisable(GL_CULL_FACE);
  }
  // The node's own material wins when it is overriden or when the first face has no valid one, as
  // with index 2 in a list of two. Only the first face is asked, and its material covers all
  // groups.
  const bool own = s->material_is_overriden() || m.face_materials.empty() || m.face_materials[0] < 0 ||
                   size_t(m.face_materials[0]) >= m.materials.size();
  glMaterial(own ? s->material() : m.materials[size_t(m.face_materials[0])]);
  polygon_mode(s->render_mode());
  const bool flat = s->render_mode() != 0 && s->render_mode() != 1;
  const bool normals = m.face_normals.size() == m.faces.size() && !m.normals.empty();

  if (m.material_names.empty()) {
    glBegin(GL_TRIANGLES);
    for (size_t f = 0; f < m.faces.size(); f++) {
      if (flat || !normals) {
        flat_face(m, f);
      } else {
        for (int c = 0; c < 3; c++) corner(m, f, c, true);
      }
    }
    glEnd();
    return;
  }
  // Faces are reached through their group, so a face that no named group lists is not drawn here.
  for (const std::string& name : m.material_names) {
    auto listed = m.material_faces.find(name);
    if (listed == m.material_faces.end()) continue;
    const std::vector<int>& faces = listed->second;
    auto d = m.diffuse_textures.find(name);
    AvmTexture* texture = AvmTextureManager::singleton().findTexture(0, d == m.diffuse_textures.end() ? "none" : d->second);
    if (flat || m.face_normals.size() < m.faces.size()) {
      glBegin(GL_TRIANGLES);
      for (int f : faces) flat_face(m, size_t(f));
      glEnd();
    } else if (m.face_texcoords.size() >= m.faces.size() && texture && texture->hasBuild()) {
      // Fragments with alpha up to 0.3 are dropped and so write no depth, which keeps them from
      // hiding what is drawn behind them later; the others are blended by their alpha.
      glEnable(GL_ALPHA_TEST);
      glAlphaFunc(GL_GREATER, 0.3f);
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      glDisable(GL_COLOR_MATERIAL);
      if (glActiveTexture) glActiveTexture(GL_TEXTURE0);
      glEnable(GL_TEXTURE_2D);
      glBindTexture(GL_TEXTURE_2D, texture->getID());
      // These settings stay with the bound texture. The mipmap filter needs a complete mipmap
      // chain; without one the group looks untextured.
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
      const int count = int(m.texcoords.size());
      glBegin(GL_TRIANGLES);
      for (int f : faces) {
        const GmModel::Face& t = m.face_texcoords[size_t(f)];
        // With 10 texture coordinates the valid indices are 0 to 9. A bad face is skipped before
        // its first vertex, so the vertices sent still come in threes.
        if (t.a >= count || t.b >= count || t.c >= count || t.a < 0 || t.b < 0 || t.c < 0) {
          std::printf("(%s): ft %d %d %d is bigger than T size %d\n", name.c_str(), t.a, t.b, t.c, count);
          continue;
        }
        for (int c = 0; c < 3; c++) {
          glNormal(m.normals[size_t(m.face_normals[size_t(f)][c])]);
          const GmVec2& uv = m.texcoords[size_t(t[c])];
          glTexCoord2f(uv.x, uv.y);
          glVertex(m.vertices[size_t(m.faces[size_t(f)][c])]);
        }
      }
      glEnd();
      glBindTexture(GL_TEXTURE_2D, 0);
      glDisable(GL_BLEND);
    } else {
      glBegin(GL_TRIANGLES);
      for (int f : faces) {
        for (int c = 0; c < 3; c++) corner(m, size_t(f), c, true);
      }
      glEnd();
    }
  }
}

// Walks the vertices with v and the index list in pairs. A pair (first, last) draws a connected
// strip; vertices outside the pairs are joined two by two; a negative second value changes the
// colour instead. With 7 vertices and indices {2, 4}, 0-1 is a segment, 2-3-4 a strip and 5-6 a
// segment.
void GmGlRenderFuncs::render_lines(GmSnShapeBase* s) {
  const GmLines& l = static_cast<GmSnShape<GmLines>*>(s)->shape();
  if (l.vertices.size() < 2) return;
  glDisable(GL_LIGHTING);
  glColor(s->material().diffuse);
  glLineWidth(std::max(s->resolution(), 0.0f));
  const int n = int(l.vertices.size());
  size_t pair = 0;
  int v = 0;
  bool in_segments = false;
  // Opens the GL_LINES batch only when a segment needs it. glBegin cannot nest, so end_segments
  // must run before a strip starts.
  auto begin_segments = [&]() {
    if (!in_segments) glBegin(GL_LINES);
    in_segments = true;
  };
  auto end_segments = [&]() {
    if (in_segments) glEnd();
    in_segments = false;
  };
  while (v < n) {
    const bool at_pair = pair + 1 < l.indices.size() && l.indices[pair] <= v;
    if (at_pair) {
      const int j = l.indices[pair + 1];
      pair += 2;
      if (j < 0) {
        end_segments();
        // -1 picks colour 0 and -3 picks colour 2; a number past the list keeps the current
        // colour. v does not move, so several pairs may act at one vertex.
        if (size_t(-j - 1) < l.colors.size()) glColor(l.colors[size_t(-j - 1)]);
        continue;
      }
      end_segments();
      glBegin(GL_LINE_STRIP);
      for (int k = v; k <= j && k < n; k++) glVertex(l.vertices[size_t(k)]);
      glEnd();
      // v never goes back: at v = 5 the pair (1, 3) draws nothing and leaves v at 5, and the loop
      // still advances because the pair is used up.
      v = std::max(v, j + 1);
      continue;
    }
    // Segments up to the next pair's vertex, two at a time.
    const int stop = pair + 1 < l.indices.size() ? std::min(n, std::max(l.indices[pair], v)) : n;
    if (stop - v < 2) {
      if (stop >= n) break;
      v = stop;  // a lone vertex before a pair draws nothing
      continue;
    }
    begin_segments();
    while (v + 1 < stop) {
      glVertex(l.vertices[size_t(v)], l.vertices[size_t(v + 1)]);
      v += 2;
    }
    // An odd vertex is dropped: from 0 to stop 3, 0-1 is drawn and vertex 2 skipped.
    if (v < stop) v = stop;
  }
  end_segments();
  glLineWidth(1.0f);
}

void GmGlRenderFuncs::render_points(GmSnShapeBase* s) {
  const GmPoints& p = static_cast<GmSnShape<GmPoints>*>(s)->shape();
  if (p.points.empty()) return;
  glDisable(GL_LIGHTING);
  glColor(s->material().diffuse);
  glPointSize(std::max(s->resolution(), 0.0f));
  if (!p.attributes) {
    glBegin(GL_POINTS);
    for (const GmVec& v : p.points) glVertex(v);
    glEnd();
  } else {
    // glPointSize is not allowed inside a batch, so each point gets its own.
    for (size_t i = 0; i < p.points.size(); i++) {
      // Points beyond the attribute list keep the size and colour set last.
      if (i < p.attributes->size()) {
        glPointSize(std::max((*p.attributes)[i].size, 0.0f));
        glColor((*p.attributes)[i].color);
      }
      glBegin(GL_POINTS);
      glVertex(p.points[i]);
      glEnd();
    }
  }
  glPointSize(1.0f);
}

void GmGlRenderFuncs::render_box(GmSnShapeBase* s) {
  const GmBox& b = static_cast<GmSnShape<GmBox>*>(s)->shape();
  glColor(s->material().diffuse);
  glMaterial(s->material());
  glShadeModel(GL_SMOOTH);
  glEnable(GL_CULL_FACE);
  const gmRenderMode mode = s->render_mode();
  const GmVec& a = b.a;
  const GmVec& c = b.b;
  if (mode <= 2) {
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glDrawBox(a, c);
  } else if (mode == 3 || mode == 4) {
    if (mode == 3) glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    // Handles the four corners at each x end. Wire mode repeats the first to close the loop, and
    // four lines along x complete the twelve edges.
    for (float x : {a.x, c.x}) {
      glBegin(mode == 3 ? GL_LINE_STRIP : GL_POINTS);
      glVertex(x, a.y, a.z);
      glVertex(x, c.y, a.z);
      glVertex(x, c.y, c.z);
      glVertex(x, a.y, c.z);
      if (mode == 3) glVertex(x, a.y, a.z);
      glEnd();
    }
    if (mode == 3) {
      glBegin(GL_LINES);
      glVertex(a.x, a.y, a.z, c.x, a.y, a.z);
      glVertex(a.x, c.y, a.z, c.x, c.y, a.z);
      glVertex(a.x, c.y, c.z, c.x, c.y, c.z);
      glVertex(a.x, a.y, c.z, c.x, a.y, c.z);
      glEnd();
    }
  }
}

void GmGlRenderFuncs::render_sphere(GmSnShapeBase* s) {
  const GmSphere& sphere = static_cast<GmSnShape<GmSphere>*>(s)->shape();
  const gmRenderMode mode = begin_solid(s);
  // n is the number of divisions per octant edge: resolution 1 gives 2, 0.1 gives 1 and 40 is
  // capped at 64. Comparing as float first keeps huge or NaN values out of the int conversion.
  const float rounded = std::floor(s->resolution() * 2.0f + 0.5f);
  const int n = rounded >= 1.0f ? int(std::min(rounded, 64.0f)) : 1;
  glPushMatrix();
  glTranslate(sphere.center);
  glBegin(mode == 4 ? GL_POINTS : GL_TRIANGLES);
  for (int octant = 0; octant < 8; octant++) {
    const GmVec X((octant & 1) ? -1.0f : 1.0f, 0, 0);
    const GmVec Y(0, (octant & 2) ? -1.0f : 1.0f, 0);
    const GmVec Z(0, 0, (octant & 4) ? -1.0f : 1.0f);
    // Point j of row k (k rows up from the X-Z edge towards Y).
    auto point = [&](int k, int j) {
      // Interpolates on the flat triangle X, Y, Z, then pushes the point out to the unit sphere.
      // In the top row across is 0, so t is set to 0 to avoid dividing by it, and the point is Y.
      // For n = 2, point(1, 0) lies halfway from X to Y.
      const float h = float(k) / float(n);
      const int across = n - k;
      const float t = across > 0 ? float(j) / float(across) : 0.0f;
      GmVec p = (X * (1 - t) + Z * t) * (1 - h) + Y * h;
      p.normalize();
      return p;
    };
    auto triangle = [&](GmVec a, GmVec b, GmVec c) {
      // Mirroring an octant reverses its winding. If the face normal points towards the centre,
      // two corners are swapped so that culling keeps the outside.
      if (dot(cross(b - a, c - a), a + b + c) < 0) std::swap(b, c);
      if (mode == 2) {
        glNormal(triangle_normal(a, b, c));
        glVertex(a * sphere.radius, b * sphere.radius, c * sphere.radius);
      } else {
        for (const GmVec& v : {a, b, c}) {
          glNormal(v);
          glVertex(v * sphere.radius);
        }
      }
    };
    // Row k has n - k upright triangles and one fewer inverted, n * n per octant: for n = 2, 2 + 1
    // and then 1 make 4, or 32 for the sphere.
    for (int k = 0; k < n; k++) {
      for (int j = 0; j < n - k; j++) {
        triangle(point(k, j), point(k, j + 1), point(k + 1, j));
        if (j + 1 < n - k) triangle(point(k, j + 1), point(k + 1, j + 1), point(k + 1, j));
      }
    }
  }
  glEnd();
  glPopMatrix();
}

// Draws a three-sided prism whatever the resolution; corner normals along the radials let smooth
// shading round it off.
void GmGlRenderFuncs::render_cylinder(GmSnShapeBase* s) {
  const GmCylinder& cyl = static_cast<GmSnShape<GmCylinder>*>(s)->shape();
  const gmRenderMode mode = begin_solid(s);
  const GmVec axis = normalize(cyl.b - cyl.a);
  // Rounding can push a component of a unit vector just past 1, where acos gives NaN, hence the
  // clamp.
  const float to_x = std::acos(std::max(-1.0f, std::min(1.0f, axis.x))) * float(180.0 / M_PI);
  // The cross product with a nearly parallel vector is too short to give a good direction, so
  // within 10 degrees of the x axis y is used instead. An axis along x gives (0, 0, 1), one along
  // z gives (0, 1, 0).
  GmVec r = (to_x < 10.0f || to_x > 170.0f) ? cross(axis, GmVec(0, 1, 0)) : cross(axis, GmVec(1, 0, 0));
  r.len(cyl.radius);
  GmVec radial[3] = {r, r, r};
  for (int i = 1; i < 3; i++) {
    GmMat turn;
    turn.rot(axis, float(2.0 * M_PI / 3.0 * i));
    radial[i] = r * turn;
  }
  glBegin(mode == 4 ? GL_POINTS : GL_QUADS);
  for (int i = 0; i < 3; i++) {
    const GmVec& p = radial[i];
    const GmVec& q = radial[(i + 1) % 3];
    glNormal(normalize(p));
    glVertex(cyl.a + p);
    glNormal(normalize(q));
    glVertex(cyl.a + q);
    glVertex(cyl.b + q);
    glNormal(normalize(p));
    glVertex(cyl.b + p);
  }
  glEnd();
  // The caps run in opposite orders so that both face outward. Points need none, as the sides have
  // already sent the six corners.
  if (mode != 4) {
    glBegin(GL_POLYGON);
    glNormal(-axis);
    for (int i = 2; i >= 0; i--) glVertex(cyl.a + radial[i]);
    glEnd();
    glBegin(GL_POLYGON);
    glNormal(axis);
    for (int i = 0; i < 3; i++) glVertex(cyl.b + radial[i]);
    glEnd();
  }
}

namespace {

// Works in the z = 0 plane. An open polygon is a line strip in any mode; a closed one is filled up
// to mode 2 and outlined above it. Modes 2 and 4 add the vertices as points.
void draw_polygon(const GmPolygon& p, gmRenderMode mode, float resolution) {
  if (p.size() == 0) return;
  if (p.open()) {
    glBegin(GL_LINE_STRIP);
    for (int i = 0; i < p.size(); i++) glVertex(p[i].x, p[i].y, 0.0f);
    glEnd();
  } else if (mode <= 2) {
    GmArray<GmVec2> triangles;
    // GL_POLYGON handles only convex outlines, so the shape is cut into triangles, three list
    // entries for each.
    p.ear_triangulation(triangles);
    glBegin(GL_TRIANGLES);
    for (int i = 0; i < triangles.size(); i++) glVertex(triangles[i].x, triangles[i].y, 0.0f);
    glEnd();
  } else {
    glBegin(GL_LINE_STRIP);
    for (int i = 0; i < p.size(); i++) glVertex(p[i].x, p[i].y, 0.0f);
    glVertex(p[0].x, p[0].y, 0.0f);
    glEnd();
  }
  if (mode == 2 || mode == 4) {
    glPointSize(std::max(4.0f * resolution, 0.0f));
    glBegin(GL_POINTS);
    for (int i = 0; i < p.size(); i++) glVertex(p[i].x, p[i].y, 0.0f);
    glEnd();
    glPointSize(1.0f);
  }
}

}  // namespace

void GmGlRenderFuncs::render_polygon(GmSnShapeBase* s) {
  const GmPolygon& p = static_cast<GmSnShape<GmPolygon>*>(s)->shape();
  if (p.size() == 0) return;
  glDisable(GL_LIGHTING);
  glColor(s->material().diffuse);
  glLineWidth(std::max(s->resolution(), 0.0f));
  draw_polygon(p, s->render_mode(), s->resolution());
  glLineWidth(1.0f);
}

void GmGlRenderFuncs::render_polygons(GmSnShapeBase* s) {
  const GmPolygons& list = static_cast<GmSnShape<GmPolygons>*>(s)->shape();
  if (list.size() == 0) return;
  glDisable(GL_LIGHTING);
  glColor(s->material().diffuse);
  glLineWidth(std::max(s->resolution(), 0.0f));
  for (int i = 0; i < list.size(); i++) draw_polygon(list[i], s->render_mode(), s->resolution());
  glLineWidth(1.0f);
}

void GmGlRenderFuncs::render_color_surf(GmSnShapeBase* s) {
  GmSnColorSurf* surf = static_cast<GmSnColorSurf*>(s);
  const GmModel& m = surf->cmodel();
  if (m.faces.empty()) return;
  // Materials are looked up by vertex index below, so the counts must agree.
  if (m.materials.size() != m.vertices.size()) {
    std::printf("Materials size != vertices size in GmSnColorSurf !\n");
    return;
  }
  const bool lit = m.normals.size() >= m.vertices.size();
  if (lit) {
    glEnable(GL_LIGHTING);
  } else {
    glDisable(GL_LIGHTING);
  }
  if (m.culling) {
    glEnable(GL_CULL_FACE);
  } else {
    glDisable(GL_CULL_FACE);
  }
  const gmRenderMode mode = s->render_mode();
  glShadeModel(mode == 2 ? GL_FLAT : GL_SMOOTH);
  glPolygonMode(GL_FRONT_AND_BACK, mode == 3 ? GL_LINE : mode == 4 ? GL_POINT : GL_FILL);
  glPushMatrix();
  // The scale also changes the length of the normals, which GL_NORMALIZE corrects if it is on.
  glScalef(surf->scale().x, surf->scale().y, surf->scale().z);
  glBegin(GL_TRIANGLES);
  for (const GmModel::Face& f : m.faces) {
    for (int c = 0; c < 3; c++) {
      const size_t v = size_t(f[c]);
      // glMaterial may be called inside a batch, which lets the material change at each vertex.
      if (lit) {
        glNormal(m.normals[v]);
        glMaterial(m.materials[v]);
      } else {
        glColor(m.materials[v].diffuse);
      }
      glVertex(m.vertices[v]);
    }
  }
  glEnd();
  glPopMatrix();
}
