/*
 * Manages a drawable node's appearance and raises the changed flag along with its edits. An
 * override saves the current value first, and further overrides leave that saved value alone until
 * it is restored. Attached renderer data is deleted with the node.
 */
#include "gm/gm_sn_shape_base.h"

GmSnShapeBase::RenderLibData::~RenderLibData() = default;

GmSnShapeBase::~GmSnShapeBase() { delete _renderlib_data; }

void GmSnShapeBase::override_render_mode(gmRenderMode m) {
  if (!_can_override) return;
  // Negative means no mode is saved.
  if (_saved_render_mode < 0) _saved_render_mode = (signed char)_render_mode;
  render_mode(m);
}

void GmSnShapeBase::restore_render_mode() {
  if (_saved_render_mode < 0) return;
  render_mode(gmRenderMode(_saved_render_mode));
  _saved_render_mode = -1;
}

void GmSnShapeBase::override_material(const GmMaterial& m) {
  if (!_material_overridden) _saved_material = _material;
  _material = m;
  _changed = true;
  _material_overridden = true;
}

void GmSnShapeBase::restore_material() {
  _material = _saved_material;
  _material_overridden = false;
  _changed = true;
}

void GmSnShapeBase::resolution(float r) {
  if (r == _resolution) return;
  _changed = true;
  _resolution = r < 0.0f ? 0.0f : r;
}

bool GmSnShapeBase::set_renderlib_data(RenderLibData* d) {
  if (_renderlib_data) return false;
  _renderlib_data = d;
  return true;
}
