#pragma once

#include <vector>

#include "avatera_export.h"
#include "gm/gm_box.h"
#include "gm/gm_event.h"
#include "gm/gm_mat.h"
#include "gm/gm_sn_shape_base.h"

class GmSn;
class GmSnEditor;
class GmSnGroup;
class GmSnMatrix;

// One depth-first pass over a scene-graph subtree, carrying a matrix stack. Every apply returns
// true to go on and false to stop the pass.
class AVATERA_API GmSa {
 public:
  GmSa();
  virtual ~GmSa();

  // With init, the matrix stack starts from the identity.
  bool apply(GmSn* node, bool init = true);

  virtual void get_top_matrix(GmMat& m);
  virtual int matrix_stack_size();
  virtual void init_matrix();
  virtual void apply_begin() {}
  virtual void apply_end() {}
  // top = m x top: m applies first to a row vector.
  virtual void mult_matrix(const GmMat& m);
  virtual void push_matrix();
  virtual void pop_matrix();
  virtual bool matrix_apply(GmSnMatrix* m);
  virtual bool group_apply(GmSnGroup* g);
  virtual bool shape_apply(GmSnShapeBase* s) { return true; }
  virtual bool editor_apply(GmSnEditor* e);

 protected:
  bool visit(GmSn* node);

 private:
  std::vector<GmMat> _stack;
};

// The bounding box of a subtree in the coordinates of its root.
class AVATERA_API GmSaBBox : public GmSa {
 public:
  void init() { _box.set_empty(); }
  bool apply(GmSn* node);
  const GmBox& get() const { return _box; }
  bool shape_apply(GmSnShapeBase* s) override;

 private:
  GmBox _box;
};

// Hands an event to the editor nodes, each in its own frame; the first that uses it ends the
// pass.
class AVATERA_API GmSaEvent : public GmSa {
 public:
  explicit GmSaEvent(const GmEvent& e) : _event(e) {}
  const GmEvent& get() const { return _event; }
  int result() const { return _result; }
  bool editor_apply(GmSnEditor* e) override;

 private:
  GmEvent _event;
  int _result = 0;
};

// Overrides the render mode of every shape that allows it, or restores what the first override
// saved.
class AVATERA_API GmSaRenderMode : public GmSa {
 public:
  GmSaRenderMode() = default;
  explicit GmSaRenderMode(gmRenderMode m) : _override(true), _mode(m) {}
  void set_mode(gmRenderMode m) {
    _mode = m;
    _override = true;
  }
  void restore_mode() { _override = false; }

  void get_top_matrix(GmMat& m) override { m.identity(); }
  int matrix_stack_size() override { return 0; }
  void init_matrix() override {}
  void mult_matrix(const GmMat&) override {}
  void push_matrix() override {}
  void pop_matrix() override {}
  bool matrix_apply(GmSnMatrix*) override { return true; }
  bool shape_apply(GmSnShapeBase* s) override;

 private:
  bool _override = false;
  gmRenderMode _mode = 1;
};
