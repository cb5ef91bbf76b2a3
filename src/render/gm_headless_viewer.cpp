/*
 * Renders the scene without a visible window: it makes an OpenGL context on an X display, draws
 * into a framebuffer object and hands the picture back as RGBA rows or a PNG file. open() must
 * succeed first; until then drawing does nothing and reading returns false. Drawing and reading
 * make the viewer's own context current again, so viewers can take turns on a thread. A picture
 * goes from clearing through textures, shaders, camera and light to the pawns and then the root
 * node.
 */
#include "render/gm_headless_viewer.h"

#include <GL/glew.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <png.h>

#include <cstring>

#include "gm/gm_box.h"
#include "gm/gm_light.h"
#include "gm/gm_sn.h"
#include "gm/kcom_log.h"
#include "render/avm_shader_manager.h"
#include "render/avm_texture_manager.h"
#include "render/gm_gl.h"
#include "render/gm_sa.h"
#include "render/gm_sa_gl_render.h"
#include "scene/av_pawn.h"
#include "scene/av_pawn_visual.h"
#include "scene/av_scene.h"
#include "scene/gm_camera.h"

namespace {

// One connection for the process, never closed: closing the last one unloads the GL driver,
// and what the driver keeps for good would then show as leaked; reopening costs a round trip to
// the X server for every viewer too.
Display* sharedDisplay() {
  // Opened on the first call only. A failure is kept too, so later viewers get the same null
  // without another attempt.
  static Display* display = XOpenDisplay(nullptr);
  return display;
}

}  // namespace

struct GmHeadlessViewer::Gl {
  Display* display = nullptr;
  XVisualInfo* visual = nullptr;
  Colormap colormap = 0;
  Window window = 0;
  GLXContext context = nullptr;
  GLuint framebuffer = 0;
  GLuint color = 0;
  GLuint depth = 0;

  // open() may stop at any point, so each member is freed only if it was made. GL objects need
  // their context current to be deleted, and the context is released before it is destroyed. The
  // display is shared, so it is only flushed, which sends the requests now.
  ~Gl() {
    if (context) {
      glXMakeCurrent(display, window, context);
      if (framebuffer) glDeleteFramebuffers(1, &framebuffer);
      if (color) glDeleteRenderbuffers(1, &color);
      if (depth) glDeleteRenderbuffers(1, &depth);
      glXMakeCurrent(display, None, nullptr);
      glXDestroyContext(display, context);
    }
    if (window) XDestroyWindow(display, window);
    if (colormap) XFreeColormap(display, colormap);
    if (visual) XFree(visual);
    if (display) XFlush(display);
  }
};

GmHeadlessViewer::GmHeadlessViewer(int width, int height)
    : _width(width > 0 ? width : 1), _height(height > 0 ? height : 1), _camera(new GmCamera) {}

GmHeadlessViewer::~GmHeadlessViewer() {
  // Drops the reference on the root while the context still exists.
  root(nullptr);
  delete _gl;
}

bool GmHeadlessViewer::open() {
  if (_gl) return true;
  // gl owns everything until the end, so an early return frees what was made and leaves _gl null.
  auto gl = std::make_unique<Gl>();
  gl->display = sharedDisplay();
  if (!gl->display) {
    LOG("WARNING: GmHeadlessViewer: no X display (install xvfb); nothing will be drawn.");
    return false;
  }
  int attributes[] = {GLX_RGBA, GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8, GLX_DEPTH_SIZE, 24, None};
  gl->visual = glXChooseVisual(gl->display, DefaultScreen(gl->display), attributes);
  if (!gl->visual) {
    LOG("WARNING: GmHeadlessViewer: the display offers no RGB visual with a depth buffer.");
    return false;
  }
  const Window rootWindow = RootWindow(gl->display, gl->visual->screen);
  // The window needs a colormap made for the chosen visual, since the root window's may belong to
  // another one.
  gl->colormap = XCreateColormap(gl->display, rootWindow, gl->visual->visual, AllocNone);
  XSetWindowAttributes wa;
  std::memset(&wa, 0, sizeof(wa));
  wa.colormap = gl->colormap;
  // Never mapped: it only gives the context a drawable; pictures go to the framebuffer object.
  gl->window = XCreateWindow(gl->display, rootWindow, 0, 0, 1, 1, 0, gl->visual->depth, InputOutput,
                             gl->visual->visual, CWColormap, &wa);
  gl->context = glXCreateContext(gl->display, gl->visual, nullptr, True);
  if (!gl->context || !glXMakeCurrent(gl->display, gl->window, gl->context)) {
    LOG("WARNING: GmHeadlessViewer: no OpenGL context could be made current.");
    return false;
  }
  // GLEW looks up its functions through the current context, so this must follow glXMakeCurrent.
  const GLenum glew = glewInit();
  // GLEW reports 4 (no GLX version) on some surfaces although the functions load.
  if ((glew != GLEW_OK && glew != 4) || !glGenFramebuffers) {
    LOG("WARNING: GmHeadlessViewer: OpenGL has no framebuffer objects (%s).", glGetString(GL_VERSION));
    return false;
  }
  glGenFramebuffers(1, &gl->framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, gl->framebuffer);
  glGenRenderbuffers(1, &gl->color);
  glBindRenderbuffer(GL_RENDERBUFFER, gl->color);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, _width, _height);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, gl->color);
  glGenRenderbuffers(1, &gl->depth);
  glBindRenderbuffer(GL_RENDERBUFFER, gl->depth);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, _width, _height);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, gl->depth);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    LOG("WARNING: GmHeadlessViewer: a %d x %d framebuffer cannot be drawn into.", _width, _height);
    return false;
  }
  _gl = gl.release();
  glViewport(0, 0, _width, _height);
  ::glClearColor(_clear.r / 255.0f, _clear.g / 255.0f, _clear.b / 255.0f, _clear.a / 255.0f);
  // A picture read before the first render shows the clear colour, not undefined contents.
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  return true;
}

void GmHeadlessViewer::set_camera(const GmCamera* camera) {
  if (camera) _camera->copyCamera(camera);
}

GmCamera* GmHeadlessViewer::get_camera() { return _camera.get(); }

void GmHeadlessViewer::root(GmSn* node) {
  if (node == _root) return;
  // The new node is referenced before the old one is released: if only the old root held it,
  // releasing first could destroy it.
  if (node) node->ref();
  if (_root) _root->unref();
  _root = node;
}

void GmHeadlessViewer::view_all() {
  if (!_root) return;
  GmSaBBox bbox;
  bbox.apply(_root);
  if (bbox.get().empty()) return;
  _camera->view_all(bbox.get(), _camera->getFov());
  GmBox box = bbox.get();
  // Clip planes around the framed box, whatever its size.
  const float size = std::max(box.max_size(), 1e-3f);
  const float distance = (_camera->getEye() - _camera->getCenter()).norm();
  // With distance 10 and size 2 the planes lie at 6 and 14. With size 6 the near plane would be at
  // -2, so one hundredth of the distance, 0.1, is taken instead.
  _camera->setNearPlane(std::max(distance - 2.0f * size, distance * 0.01f));
  _camera->setFarPlane(distance + 2.0f * size);
  _camera->setEye(_camera->getEye().x, _camera->getEye().y, _camera->getEye().z);
  _camera->setCenter(_camera->getCenter().x, _camera->getCenter().y, _camera->getCenter().z);
}

void GmHeadlessViewer::render() {
  if (!_gl) return;
  glXMakeCurrent(_gl->display, _gl->window, _gl->context);
  glBindFramebuffer(GL_FRAMEBUFFER, _gl->framebuffer);
  // glClear obeys the scissor box, which would leave parts of the old picture standing.
  glDisable(GL_SCISSOR_TEST);
  ::glClearColor(_clear.r / 255.0f, _clear.g / 255.0f, _clear.b / 255.0f, _clear.a / 255.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  render(0, 0, _width, _height);
}

void GmHeadlessViewer::render(int x, int y, int w, int h) {
  if (!_gl || w <= 0 || h <= 0) return;
  glXMakeCurrent(_gl->display, _gl->window, _gl->context);
  glBindFramebuffer(GL_FRAMEBUFFER, _gl->framebuffer);
  // GL counts rows from the bottom.
  const int gl_y = _height - y - h;
  // y counts from the top: in a picture 480 high, y = 0 and h = 240 give gl_y = 240, the upper
  // half. The scissor box confines the clear as well, so the rest of the picture is kept.
  glViewport(x, gl_y, w, h);
  glScissor(x, gl_y, w, h);
  glEnable(GL_SCISSOR_TEST);
  ::glClearColor(_clear.r / 255.0f, _clear.g / 255.0f, _clear.b / 255.0f, _clear.a / 255.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  AvmTextureManager::singleton().updateTexture();
  // The programs registered since the last picture are compiled in the context they run in.
  AvmShaderManager& shaders = AvmShaderManager::singleton();
  if (shaders.getViewer() == this) shaders.buildShaders();

  _camera->setAspectRatio(float(w) / float(h));
  GmMat projection, view;
  _camera->get_perspective_mat(projection);
  _camera->get_view_mat(view);
  glMatrixMode(GL_PROJECTION);
  glLoadMatrix(projection);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  // The light sits with the eye: set before the view, it moves with the camera.
  glEnable(GL_LIGHTING);
  glLight(0, GmLight());
  glLoadMatrix(view);
  glEnable(GL_DEPTH_TEST);
  // Scaled models stretch their normals; GL brings them back to unit length for lighting.
  glEnable(GL_NORMALIZE);
  // Every pawn's drawing follows its pose and its mesh is skinned, here in the GL context; a
  // mesh skinned on the GPU draws itself now, with this picture's camera and light.
  if (AvScene* scene = AvScene::peekScene()) {
    for (const std::string& name : scene->getPawnNames()) {
      AvPawn* pawn = scene->getPawn(name);
      if (AvPawnVisual* visual = pawn ? pawn->getVisual() : nullptr) visual->update();
    }
  }
  if (_root) {
    if (!_render) _render = std::make_unique<GmSaGlRender>();
    _render->apply(_root);
  }
  glDisable(GL_SCISSOR_TEST);
  glFinish();
}

bool GmHeadlessViewer::readPixels(std::vector<unsigned char>& rgba) {
  if (!_gl) return false;
  glXMakeCurrent(_gl->display, _gl->window, _gl->context);
  glBindFramebuffer(GL_FRAMEBUFFER, _gl->framebuffer);
  const size_t row = size_t(_width) * 4;
  std::vector<unsigned char> bottom_up(row * size_t(_height));
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, _width, _height, GL_RGBA, GL_UNSIGNED_BYTE, bottom_up.data());
  rgba.resize(bottom_up.size());
  // GL's first row is the bottom one: with height 3, row 0 is copied from row 2.
  for (int r = 0; r < _height; r++) {
    std::memcpy(&rgba[size_t(r) * row], &bottom_up[size_t(_height - 1 - r) * row], row);
  }
  return true;
}

bool GmHeadlessViewer::writePng(const std::string& path) {
  std::vector<unsigned char> rgba;
  if (!readPixels(rgba)) return false;
  png_image image;
  std::memset(&image, 0, sizeof(image));
  image.version = PNG_IMAGE_VERSION;
  image.width = png_uint_32(_width);
  image.height = png_uint_32(_height);
  image.format = PNG_FORMAT_RGBA;
  // A row stride of 0 means tightly packed rows, as readPixels leaves them.
  if (!png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), 0, nullptr)) {
    LOG("ERROR: GmHeadlessViewer: cannot write '%s': %s", path.c_str(), image.message);
    return false;
  }
  return true;
}

GmViewer* GmHeadlessViewerFactory::create(int, int, int w, int h) {
  // The position arguments are ignored. The viewer is returned even if open() fails; its render
  // calls then do nothing and readPixels gives false.
  auto* viewer = new GmHeadlessViewer(w, h);
  viewer->open();
  return viewer;
}

void GmHeadlessViewerFactory::remove(GmViewer* viewer) { delete viewer; }
// Deletes the viewer just as remove does, so the pointer must not be used afterwards.
void GmHeadlessViewerFactory::reset(GmViewer* viewer) { delete viewer; }
