#pragma once

#include <memory>
#include <string>
#include <vector>

#include "avatera_export.h"
#include "gm/gm_color.h"
#include "scene/gm_viewer.h"
#include "scene/gm_viewer_factory.h"

class GmCamera;
class GmSn;
class GmSaGlRender;

// A viewer without a window, for tests, the demo and hosts that only want pictures: it opens
// the X display (DISPLAY; Xvfb will do), makes a legacy GLX context current and draws into an
// offscreen framebuffer of its size, so reading the pixels back never depends on a window being
// shown. The camera it is given is copied; the root node is shared (one reference).
class AVATERA_API GmHeadlessViewer : public GmViewer {
 public:
  GmHeadlessViewer(int width, int height);
  ~GmHeadlessViewer() override;

  // False, with a log line, when there is no display or no GL context to be had; drawing then
  // does nothing.
  bool open();
  bool isOpen() const { return _gl != nullptr; }

  void set_camera(const GmCamera* camera) override;
  GmCamera* get_camera() override;
  // Frames the root's bounding box.
  void view_all() override;
  // Clears and draws the whole picture. As the shader manager's viewer it first compiles the
  // programs registered since; the pawns are posed (and GPU-skinned meshes drawn) with the
  // picture's camera.
  void render() override;
  void makeGLContext() override { open(); }
  void label_viewer(const char* label) override { _label = label ? label : ""; }
  GmSn* root() override { return _root; }
  void root(GmSn* node) override;

  // Draws into the part of the picture from (x, y) (pixels from the top left) of size w x h,
  // with the camera's aspect set to that part's.
  void render(int x, int y, int w, int h);
  void clear_color(const GmColor& c) { _clear = c; }
  int width() const { return _width; }
  int height() const { return _height; }
  const std::string& label() const { return _label; }

  // The picture as RGBA bytes, top row first.
  bool readPixels(std::vector<unsigned char>& rgba);
  bool writePng(const std::string& path);

 private:
  struct Gl;
  // Kept between pictures, so that drawing one allocates nothing of ours.
  std::unique_ptr<GmSaGlRender> _render;
  int _width;
  int _height;
  std::unique_ptr<GmCamera> _camera;
  GmSn* _root = nullptr;
  GmColor _clear{0, 0, 0, 255};
  std::string _label;
  Gl* _gl = nullptr;
};

// Makes headless viewers of the size asked for.
class AVATERA_API GmHeadlessViewerFactory : public GmViewerFactory {
 public:
  GmViewer* create(int x, int y, int w, int h) override;
  void remove(GmViewer* viewer) override;
  void reset(GmViewer* viewer) override;
};
