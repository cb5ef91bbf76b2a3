#pragma once

#include <string>
#include <vector>

#include "avatera_export.h"
#include "render/gm_sa.h"

// Draws a subtree with OpenGL in the current context, starting from the modelview matrix the
// viewer set. Shapes are drawn by the render function registered under their class name;
// every shape but models is kept in a display list, rebuilt when the shape is marked changed.
class AVATERA_API GmSaGlRender : public GmSa {
 public:
  typedef void (*RenderFunction)(GmSnShapeBase* shape);
  struct RegData {
    std::string class_name;
    RenderFunction function;
  };

  GmSaGlRender();

  // Replaces the function of a name already registered (without regard to case).
  static void register_function(const char* class_name, RenderFunction f);
  static RenderFunction find_function(const char* class_name);

  void override_render_mode(GmSn* node, gmRenderMode m);
  void restore_render_mode(GmSn* node);

  void get_top_matrix(GmMat& m) override;
  int matrix_stack_size() override;
  void init_matrix() override {}
  void mult_matrix(const GmMat& m) override;
  void push_matrix() override;
  void pop_matrix() override;
  bool shape_apply(GmSnShapeBase* s) override;

 private:
  static std::vector<RegData> _rfuncs;
};

// What the GL render action keeps per shape: its display list and its render function.
class AVATERA_API GmOGLData : public GmSnShapeBase::RenderLibData {
 public:
  ~GmOGLData() override;

  unsigned int list = 0;
  GmSaGlRender::RenderFunction function = nullptr;
};
