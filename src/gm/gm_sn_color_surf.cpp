#include "gm/gm_sn_color_surf.h"

#include "gm/gm_model.h"

GmSnColorSurf::GmSnColorSurf() : GmSnShapeBase(class_name()), _model(new GmModel) {
  _model->ref();
}

GmSnColorSurf::~GmSnColorSurf() { _model->unref(); }
