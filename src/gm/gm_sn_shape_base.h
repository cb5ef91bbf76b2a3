#pragma once

#include "avatera_export.h"
#include "gm/gm_shared_class.h"

// A drawable node of the scene graph, held as data: what it is, how finely it is drawn, and
// whether its geometry changed since a viewer last built its drawing. Reference counted: every
// list or group holding a node takes one reference.
class AVATERA_API GmSnShapeBase : public GmSharedClass {
 public:
  explicit GmSnShapeBase(const char* class_name) : _class_name(class_name) {}
  GmSnShapeBase(const GmSnShapeBase&) = delete;
  GmSnShapeBase& operator=(const GmSnShapeBase&) = delete;

  const char* class_name() const { return _class_name; }
  bool changed() const { return _changed; }
  void changed(bool changed) { _changed = changed; }
  // Used by shapes that are tessellated or widened when drawn; for lines, their width.
  float resolution() const { return _resolution; }
  // Negative values read as 0.
  void resolution(float r) { _resolution = r > 0.0f ? r : 0.0f; }

 private:
  const char* _class_name;
  bool _changed = true;
  float _resolution = 1.0f;
};
