#pragma once

#include "avatera_export.h"
#include "gm/gm_material.h"
#include "gm/gm_sn.h"

class GmBox;

// How a shape is drawn: 0 and 1 filled and smooth, 2 filled and flat, 3 wireframe, 4 points.
typedef unsigned char gmRenderMode;

// A drawable node: the shape's appearance (material, render mode, resolution) and whether it
// changed since a viewer last built its drawing. Whoever edits a shape or its appearance marks
// it changed, since cached drawings are rebuilt only then.
class AVATERA_API GmSnShapeBase : public GmSn {
 public:
  // What a renderer keeps per shape (a display list, say); owned by the node once attached.
  class AVATERA_API RenderLibData {
   public:
    virtual ~RenderLibData();
  };

  explicit GmSnShapeBase(const char* class_name) : GmSn(TypeShape, class_name) {}
  ~GmSnShapeBase() override;

  const char* class_name() const { return inst_class_name(); }
  virtual void get_bounding_box(GmBox& box) const = 0;

  bool haschanged() const { return _changed; }
  bool changed() const { return _changed; }
  void changed(bool changed) { _changed = changed; }

  void render_mode(gmRenderMode m) {
    if (m == _render_mode) return;
    _render_mode = m;
    _changed = true;
  }
  gmRenderMode render_mode() const { return _render_mode; }
  void can_override_render_mode(bool b) { _can_override = b; }
  bool can_override_render_mode() const { return _can_override; }
  // The first override saves the mode that restore_render_mode brings back.
  void override_render_mode(gmRenderMode m);
  void restore_render_mode();

  void material(const GmMaterial& m) {
    _material = m;
    _changed = true;
  }
  const GmMaterial& material() const { return _material; }
  void color(const GmColor& c) {
    _material.diffuse = c;
    _changed = true;
  }
  void override_material(const GmMaterial& m);
  void restore_material();
  bool material_is_overriden() const { return _material_overridden; }

  // Used by shapes that are tessellated or widened when drawn; for lines, their width.
  // Negative values are stored as 0.
  void resolution(float r);
  float resolution() const { return _resolution; }

  // False, attaching nothing, when data is attached already.
  bool set_renderlib_data(RenderLibData* d);
  RenderLibData* get_renderlib_data() const { return _renderlib_data; }

 private:
  RenderLibData* _renderlib_data = nullptr;
  bool _changed = true;
  gmRenderMode _render_mode = 0;
  signed char _saved_render_mode = -1;
  bool _can_override = true;
  float _resolution = 1.0f;
  GmMaterial _material;
  GmMaterial _saved_material;
  bool _material_overridden = false;
};
