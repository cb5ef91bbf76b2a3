#pragma once

#include <type_traits>

#include "gm/gm_box.h"
#include "gm/gm_model.h"
#include "gm/gm_sn_shape_base.h"

// The static class name of a shape type, whether it is a function or a constant.
template <class T>
const char* gmShapeClassName() {
  if constexpr (std::is_function_v<decltype(T::class_name)>) {
    return T::class_name();
  } else {
    return T::class_name;
  }
}

// A scene-graph node owning one shape of type T (GmModel, GmLines, GmPoints, GmSphere,
// GmCylinder, GmPolygon, GmPolygons), created as T's default. T names itself through a static
// class_name() and bounds itself with get_bounding_box.
template <class T>
class GmSnShape : public GmSnShapeBase {
 public:
  GmSnShape() : GmSnShapeBase(gmShapeClassName<T>()), _shape(new T) {}
  // Takes the shape over: the node deletes it.
  explicit GmSnShape(T* shape) : GmSnShapeBase(gmShapeClassName<T>()), _shape(shape ? shape : new T) {}
  ~GmSnShape() override { delete _shape; }

  T& shape() { return *_shape; }
  const T& shape() const { return *_shape; }
  void get_bounding_box(GmBox& box) const override { _shape->get_bounding_box(box); }

 private:
  T* _shape;
};

// A model node that shares its model with other holders (deformable meshes, other nodes): it
// holds one reference.
template <class T>
class GmSnSharedShape : public GmSnShapeBase {
 public:
  explicit GmSnSharedShape(T* shape) : GmSnShapeBase(gmShapeClassName<T>()), _shape(shape ? shape : new T) {
    _shape->ref();
  }
  ~GmSnSharedShape() override { _shape->unref(); }

  T& shape() { return *_shape; }
  const T& shape() const { return *_shape; }
  void get_bounding_box(GmBox& box) const override { _shape->get_bounding_box(box); }

 private:
  T* _shape;
};
