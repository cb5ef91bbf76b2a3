/*
 * Walks a scene graph depth first, handing each node by its type to a virtual handler while a
 * stack of matrices tracks the transform at the current node. Group and editor handlers call visit
 * again for their children, and a false result travels back up through them and ends the walk. The
 * bounding-box, event and render-mode passes reuse this walk and replace the handlers they need.
 */
#include "render/gm_sa.h"

#include "gm/gm_sn.h"

GmSa::GmSa() {
  _stack.reserve(8);
  GmMat identity;
  identity.identity();
  _stack.push_back(identity);
}

GmSa::~GmSa() = default;

void GmSa::get_top_matrix(GmMat& m) { m = _stack.back(); }
int GmSa::matrix_stack_size() { return int(_stack.size()); }

void GmSa::init_matrix() {
  _stack.resize(1);
  _stack[0].identity();
}

void GmSa::mult_matrix(const GmMat& m) { _stack.back() = m * _stack.back(); }
void GmSa::push_matrix() { _stack.push_back(_stack.back()); }

void GmSa::pop_matrix() {
  // The bottom matrix stays: an unbalanced pop cannot empty the stack.
  if (_stack.size() > 1) _stack.pop_back();
}

bool GmSa::visit(GmSn* node) {
  apply_begin();
  bool result = true;
  switch (node->type()) {
    case GmSn::TypeMatrix: result = matrix_apply(static_cast<GmSnMatrix*>(node)); break;
    case GmSn::TypeGroup: result = group_apply(static_cast<GmSnGroup*>(node)); break;
    case GmSn::TypeEditor: result = editor_apply(static_cast<GmSnEditor*>(node)); break;
    case GmSn::TypeShape: result = shape_apply(static_cast<GmSnShapeBase*>(node)); break;
  }
  apply_end();
  return result;
}

bool GmSa::apply(GmSn* node, bool init) {
  if (init) init_matrix();
  if (!node) return true;
  return visit(node);
}

// Changes the top without a push, so the matrix holds for the siblings that follow until an
// enclosing separator group pops it.
bool GmSa::matrix_apply(GmSnMatrix* m) {
  if (m->visible()) mult_matrix(m->get());
  return true;
}

bool GmSa::group_apply(GmSnGroup* g) {
  if (!g->visible()) return true;
  if (g->separator()) push_matrix();
  bool result = true;
  for (int i = 0; i < g->size(); i++) {
    result = visit(g->get(i));
    if (!result) break;
  }
  // Reached after a stopped pass too, so each push keeps its pop.
  if (g->separator()) pop_matrix();
  return result;
}

// The child is visited even when the editor is hidden; visibility governs the helpers alone.
bool GmSa::editor_apply(GmSnEditor* e) {
  if (!e->child()) return true;
  push_matrix();
  mult_matrix(e->mat());
  bool result = visit(e->child());
  if (result && e->helpers() && e->visible()) {
    GmSnGroup* helpers = e->helpers();
    for (int i = 0; i < helpers->size(); i++) {
      result = visit(helpers->get(i));
      if (!result) break;
    }
  }
  pop_matrix();
  return result;
}

bool GmSaBBox::apply(GmSn* node) {
  _box.set_empty();
  init_matrix();
  if (!node) return true;
  return visit(node);
}

bool GmSaBBox::shape_apply(GmSnShapeBase* s) {
  if (!s->visible()) return true;
  GmBox box;
  box.set_empty();
  s->get_bounding_box(box);
  if (box.empty()) return true;
  GmMat top;
  get_top_matrix(top);
  _box.extend(box * top);
  return true;
}

bool GmSaEvent::editor_apply(GmSnEditor* e) {
  if (!e->visible()) return true;
  push_matrix();
  mult_matrix(e->mat());
  GmMat top;
  get_top_matrix(top);
  // With row vectors, p * inverse takes a point from the root's frame into the editor's: if top
  // moves by (5, 0, 0), a ray point at (7, 0, 0) becomes (2, 0, 0).
  const GmMat inverse = top.inverse();
  GmEvent local = _event;
  for (GmVec* p : {&local.ray_a, &local.ray_b, &local.lray_a, &local.lray_b, &local.mousep, &local.lmousep}) {
    *p = *p * inverse;
  }
  _result = e->handle_event(local);
  pop_matrix();
  // A nonzero result means the event was used, so the walk stops with that value kept for
  // result().
  return _result == 0;
}

bool GmSaRenderMode::shape_apply(GmSnShapeBase* s) {
  if (_override) {
    s->override_render_mode(_mode);
  } else {
    s->restore_render_mode();
  }
  return true;
}
