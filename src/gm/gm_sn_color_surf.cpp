/*
 * Holds one reference to a mesh that is never null: the constructor creates one, and a swap
 * references the new mesh before releasing the old.
 */
#include "gm/gm_sn_color_surf.h"

#include "gm/gm_box.h"
#include "gm/gm_model.h"

GmSnColorSurf::GmSnColorSurf() : GmSnShapeBase(class_name()), _model(new GmModel) {
  _model->ref();
}

GmSnColorSurf::~GmSnColorSurf() { _model->unref(); }

void GmSnColorSurf::get_bounding_box(GmBox& box) const { _model->get_bounding_box(box); }

void GmSnColorSurf::model(GmModel* m) {
  if (m && m == _model) return;
  GmModel* next = m ? m : new GmModel;
  next->ref();
  _model->unref();
  _model = next;
  changed(true);
}
