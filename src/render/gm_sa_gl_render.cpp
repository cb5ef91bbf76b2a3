/*
 * Draws shapes with OpenGL through functions looked up by class name in one table that all
 * renderers share. The matrix handlers work on GL's own modelview stack, so a pass builds on the
 * matrix already loaded there. At its first visit a shape gets a GmOGLData that keeps its function
 * and display list id for later passes. A context must be current throughout the pass.
 */
#include "render/gm_sa_gl_render.h"

#include <GL/glew.h>

#include "gm/gm.h"
#include "gm/kcom_log.h"
#include "render/gm_gl.h"
#include "render/gm_gl_context.h"

std::vector<GmSaGlRender::RegData> GmSaGlRender::_rfuncs;

GmOGLData::~GmOGLData() {
  // A shape may outlive the context it was drawn in; a list id is only freed with a context.
  if (list && gmGlContextIsCurrent()) glDeleteLists(list, 1);
}

GmSaGlRender::GmSaGlRender() {
  // The built-in functions are entered only while the shared table is empty, so a replacement made
  // through register_function survives the creation of further renderers.
  if (!_rfuncs.empty()) return;
  register_function("model", &GmGlRenderFuncs::render_model);
  register_function("lines", &GmGlRenderFuncs::render_lines);
  register_function("points", &GmGlRenderFuncs::render_points);
  register_function("box", &GmGlRenderFuncs::render_box);
  register_function("sphere", &GmGlRenderFuncs::render_sphere);
  register_function("cylinder", &GmGlRenderFuncs::render_cylinder);
  register_function("polygon", &GmGlRenderFuncs::render_polygon);
  register_function("polygons", &GmGlRenderFuncs::render_polygons);
  register_function("GmSnColorSurf", &GmGlRenderFuncs::render_color_surf);
}

void GmSaGlRender::register_function(const char* class_name, RenderFunction f) {
  for (RegData& r : _rfuncs) {
    if (gm_compare(r.class_name.c_str(), class_name) == 0) {
      r.function = f;
      return;
    }
  }
  _rfuncs.push_back(RegData{class_name, f});
}

GmSaGlRender::RenderFunction GmSaGlRender::find_function(const char* class_name) {
  for (const RegData& r : _rfuncs) {
    if (gm_compare(r.class_name.c_str(), class_name) == 0) return r.function;
  }
  return nullptr;
}

void GmSaGlRender::override_render_mode(GmSn* node, gmRenderMode m) {
  GmSaRenderMode action(m);
  action.apply(node);
}

void GmSaGlRender::restore_render_mode(GmSn* node) {
  GmSaRenderMode action;
  action.apply(node);
}

void GmSaGlRender::get_top_matrix(GmMat& m) { glGetViewMatrix(m); }

int GmSaGlRender::matrix_stack_size() {
  GLint depth = 0;
  glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
  return int(depth);
}

void GmSaGlRender::mult_matrix(const GmMat& m) { glMultMatrix(m); }
void GmSaGlRender::push_matrix() { glPushMatrix(); }
void GmSaGlRender::pop_matrix() { glPopMatrix(); }

bool GmSaGlRender::shape_apply(GmSnShapeBase* s) {
  auto* data = static_cast<GmOGLData*>(s->get_renderlib_data());
  if (!data) {
    data = new GmOGLData;
    // Forces the first draw to compile the new list, which is still empty, instead of calling it.
    s->changed(true);
    s->set_renderlib_data(data);
    // Looked up once per shape: a function registered later reaches only shapes that have no data
    // yet.
    data->function = find_function(s->class_name());
    // Said once per shape: every later pass would find no function either.
    if (!data->function) LOG("GmSaGlRender: shape [%s] not registered!", s->class_name());
    data->list = glGenLists(1);
  }
  if (!s->visible() || !data->function) return true;
  // Models run their function in each pass, and their changed flag is not cleared here.
  if (gm_compare(s->class_name(), "model") == 0) {
    data->function(s);
  } else if (s->haschanged() || !data->list) {
    // Compiling and executing together makes the shape appear in this pass as well. If glGenLists
    // failed and gave 0, the function draws directly each time.
    if (data->list) glNewList(data->list, GL_COMPILE_AND_EXECUTE);
    data->function(s);
    if (data->list) glEndList();
    s->changed(false);
  } else {
    glCallList(data->list);
  }
  return true;
}
