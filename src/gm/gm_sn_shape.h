#pragma once

#include "gm/gm_sn_shape_base.h"

// A scene-graph node owning one shape of type T (for example GmLines), created empty. T names
// itself through a static class_name().
template <class T>
class GmSnShape : public GmSnShapeBase {
 public:
  GmSnShape() : GmSnShapeBase(T::class_name()), _shape(new T) {}
  ~GmSnShape() override { delete _shape; }

  T& shape() { return *_shape; }
  const T& shape() const { return *_shape; }

 private:
  T* _shape;
};
